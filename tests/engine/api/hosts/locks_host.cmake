# Hosts that hold their own SQLite locks, descriptors and flocks while they
# convert the source in their own process, linked to the system SQLite as
# the libraries are. Their sources end in .cc so the test program's glob
# skips them.
add_executable(ko_locks_host ${CMAKE_CURRENT_LIST_DIR}/locks_host.cc)
target_link_libraries(ko_locks_host PRIVATE SQLite::SQLite3 ${CMAKE_DL_LIBS})
add_dependencies(ko_locks_host Ferrule Gimbal_2_18)

add_executable(ko_closes_host ${CMAKE_CURRENT_LIST_DIR}/closes_host.cc)
target_link_libraries(ko_closes_host PRIVATE SQLite::SQLite3 Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(ko_closes_host Ferrule Gimbal_2_18)

if(TARGET test_engine)
  add_dependencies(test_engine ko_locks_host ko_closes_host)
  target_compile_definitions(test_engine PRIVATE KO_LOCKS_HOST="$<TARGET_FILE:ko_locks_host>"
      KO_CLOSES_HOST="$<TARGET_FILE:ko_closes_host>")
endif()
