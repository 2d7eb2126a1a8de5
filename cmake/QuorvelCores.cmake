# The Qt-free cores of src/, each folder's own library target (engine,
# settings, log_core, receive_core, capture_core, serial_core, tools_core,
# transmit_core, plot_core, answers_core, plotter_core, automation_core,
# transfer_core), for
# the projects that build them without Qt: the MinGW cross build and the fuzz
# targets. Set QUORVEL_SRC to the src folder first. Each folder stops after its
# core when QUORVEL_CORES_ONLY is set.
include(${CMAKE_CURRENT_LIST_DIR}/QuorvelCoreLibrary.cmake)
set(QUORVEL_CORES_ONLY ON)
set(QUORVEL_CORE_TARGETS engine settings log_core receive_core capture_core serial_core tools_core transmit_core
    plot_core answers_core plotter_core automation_core transfer_core)
foreach(folder IN ITEMS engine settings log receive capture serial tools transmit plot answers plotter automation transfer)
  add_subdirectory(${QUORVEL_SRC}/${folder} ${CMAKE_CURRENT_BINARY_DIR}/src/${folder})
endforeach()
