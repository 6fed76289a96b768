# The stand-ins that an installation under Wine runs in place of the maker's and Microsoft's files, built
# for the architecture of the build that includes this file: the x86-64 twin's tests, and the 32-bit
# release's (TALVONA_TEST_STANDINS), whose process loads the control and so needs an i686 one.
set(TALVONA_STANDIN_DIR ${CMAKE_CURRENT_LIST_DIR})
if(NOT TALVONA_STANDIN_OUTPUT)
  set(TALVONA_STANDIN_OUTPUT ${CMAKE_BINARY_DIR})
endif()

# The program the execution tests start, the stand-in for the maker's 7za.exe that the kiosk package
# is unpacked with, and the tool that tells what a box of the setup says.
foreach(program IN ITEMS marker_program seven_zip_standin window_texts)
  add_executable(${program} ${TALVONA_STANDIN_DIR}/${program}.cpp)
  target_compile_options(${program} PRIVATE -Wall -Wextra)
  target_link_options(${program} PRIVATE -municode -static -static-libgcc -static-libstdc++)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TALVONA_STANDIN_OUTPUT})
endforeach()

# The prerequisite packages' stand-in, and its twin that leaves nothing behind.
foreach(program IN ITEMS prerequisite_standin prerequisite_standin_empty)
  add_executable(${program} ${TALVONA_STANDIN_DIR}/prerequisite_standin.cpp)
  target_compile_options(${program} PRIVATE -Wall -Wextra)
  target_link_options(${program} PRIVATE -municode -static -static-libgcc -static-libstdc++)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TALVONA_STANDIN_OUTPUT})
endforeach()
target_compile_definitions(prerequisite_standin_empty PRIVATE TALVONA_STANDIN_LEAVES_NOTHING)

# The stand-in ActiveX control, and its twin whose registration fails.
foreach(control IN ITEMS test_control test_control_failing)
  add_library(${control} SHARED ${TALVONA_STANDIN_DIR}/test_control/test_control.cpp)
  set_target_properties(${control} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${TALVONA_STANDIN_OUTPUT})
  target_compile_options(${control} PRIVATE -Wall -Wextra)
  target_link_options(${control} PRIVATE -static -static-libgcc -static-libstdc++)
  # A 32-bit DLL exports its stdcall functions as DllRegisterServer@0 unless told otherwise; regsvr32 and
  # the setup look them up by their plain names.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${control} PRIVATE -Wl,--kill-at)
  endif()
  target_link_libraries(${control} PRIVATE advapi32)
endforeach()
target_compile_definitions(test_control_failing PRIVATE TALVONA_CONTROL_FAILS)

add_custom_target(talvona_standins DEPENDS marker_program seven_zip_standin window_texts prerequisite_standin
  prerequisite_standin_empty test_control test_control_failing)
