sample receipt form
