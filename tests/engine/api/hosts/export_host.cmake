# The smallest host, which calls one library's export once: a library's
# export run as a program, under refused system calls or a process limit.
# Its source ends in .cc so the test program's glob skips it.
add_executable(ko_export_host ${CMAKE_CURRENT_LIST_DIR}/export_host.cc)
target_include_directories(ko_export_host PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ko_export_host PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(ko_export_host Ferrule Gimbal_2_18)

if(TARGET test_engine)
  add_dependencies(test_engine ko_export_host)
  target_compile_definitions(test_engine PRIVATE KO_EXPORT_HOST="$<TARGET_FILE:ko_export_host>")
endif()
