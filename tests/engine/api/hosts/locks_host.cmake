# The host that holds its own SQLite locks on the source it converts, linked
# to the system SQLite as the libraries are. Its source ends in .cc so the
# test program's glob skips it.
add_executable(ko_locks_host ${CMAKE_CURRENT_LIST_DIR}/locks_host.cc)
target_link_libraries(ko_locks_host PRIVATE SQLite::SQLite3 ${CMAKE_DL_LIBS})
add_dependencies(ko_locks_host Ferrule Gimbal_2_18)

if(TARGET test_engine)
  add_dependencies(test_engine ko_locks_host)
  target_compile_definitions(test_engine PRIVATE KO_LOCKS_HOST="$<TARGET_FILE:ko_locks_host>")
endif()
