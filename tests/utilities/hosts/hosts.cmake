# Host programs for the logger lookup test: one exports the logger entry,
# one does not. Their sources end in .cc so the test program's glob skips
# them.
foreach(variant with without)
  add_executable(ko_logger_host_${variant} ${CMAKE_CURRENT_LIST_DIR}/logger_host.cc)
  target_include_directories(ko_logger_host_${variant} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ko_logger_host_${variant} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(ko_logger_host_${variant} Ferrule)
endforeach()
target_compile_definitions(ko_logger_host_with PRIVATE KO_HOST_EXPORTS_LOGGER=1)
set_target_properties(ko_logger_host_with PROPERTIES ENABLE_EXPORTS ON)

if(TARGET test_utilities)
  add_dependencies(test_utilities ko_logger_host_with ko_logger_host_without)
  target_compile_definitions(test_utilities PRIVATE
      KO_LOGGER_HOST_WITH="$<TARGET_FILE:ko_logger_host_with>"
      KO_LOGGER_HOST_WITHOUT="$<TARGET_FILE:ko_logger_host_without>")
endif()
