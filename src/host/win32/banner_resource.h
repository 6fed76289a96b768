// The resource number of the banner picture, shared by the resource script and the window.
#pragma once

#define TALVONA_BANNER_BITMAP 201
