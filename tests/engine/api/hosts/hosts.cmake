# The host with its own default SQLite VFS, of the embedding kind. Its
# source ends in .cc so the test program's glob skips it.
add_executable(ko_embedding_vfs_host ${CMAKE_CURRENT_LIST_DIR}/embedding_vfs_host.cc)
target_include_directories(ko_embedding_vfs_host PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ko_embedding_vfs_host PRIVATE SQLite::SQLite3 ${CMAKE_DL_LIBS})
add_dependencies(ko_embedding_vfs_host Ferrule Gimbal_2_18)

if(TARGET test_engine)
  add_dependencies(test_engine ko_embedding_vfs_host)
  target_compile_definitions(test_engine PRIVATE
      KO_EMBEDDING_VFS_HOST="$<TARGET_FILE:ko_embedding_vfs_host>")
endif()
