# The scene conversions as a command for the local engine (PLY -> .splat,
# light preview, compressed container), from the service's own writers.
add_library(lumora_ply_reader STATIC src/ply_reader.cpp)
target_link_libraries(lumora_ply_reader PUBLIC lumora_reference_core)
target_compile_options(lumora_ply_reader PRIVATE -Wall -Wextra)

add_executable(lumora-scene-convert tools/scene_convert.cpp)
target_link_libraries(lumora-scene-convert PRIVATE lumora_ply_reader)

add_executable(lumora_ply_reader_tests tests/ply_reader_test.cpp)
target_link_libraries(lumora_ply_reader_tests PRIVATE lumora_ply_reader lumora_reference_test_support GTest::gtest_main)
gtest_discover_tests(lumora_ply_reader_tests)

# The local engine (backend/local_engine) under Debian's Python with a stand-in
# SHARP package: the protocol suite above against it, and its own checks.
set(local_engine_dir "${CMAKE_CURRENT_SOURCE_DIR}/../local_engine")
add_test(NAME local_engine_protocol COMMAND lumora_reference_http_tests --gtest_filter=Http.*)
set_tests_properties(local_engine_protocol PROPERTIES TIMEOUT 300 ENVIRONMENT
  "LUMORA_SERVICE_COMMAND=${local_engine_dir}/tests/serve-engine.sh;LUMORA_SCENE_CONVERT=$<TARGET_FILE:lumora-scene-convert>")
foreach(check IN ITEMS engine installer installer_script)
  add_test(NAME local_engine_${check} COMMAND /usr/bin/python3 "${local_engine_dir}/tests/${check}_test.py")
  set_tests_properties(local_engine_${check} PROPERTIES TIMEOUT 700)
endforeach()

# The engine files beside the desktop executable (engine/ next to it), where
# the host's local_engine_start and local_engine_install find them.
file(GLOB local_engine_modules CONFIGURE_DEPENDS "${local_engine_dir}/lumora_engine/*.py")
set(local_engine_files "${local_engine_dir}/engine.py" "${local_engine_dir}/install-engine.sh"
  "${local_engine_dir}/install-engine.ps1")
set(local_engine_out "$<TARGET_FILE_DIR:lumora>/engine")
add_custom_command(
  OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/local-engine-files.stamp"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${local_engine_out}/lumora_engine"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${local_engine_files} "$<TARGET_FILE:lumora-scene-convert>" "${local_engine_out}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${local_engine_modules} "${local_engine_out}/lumora_engine"
  COMMAND ${CMAKE_COMMAND} -E touch "${CMAKE_CURRENT_BINARY_DIR}/local-engine-files.stamp"
  DEPENDS ${local_engine_files} ${local_engine_modules} lumora-scene-convert
  COMMENT "Installing the local engine files beside the desktop executable")
add_custom_target(lumora-engine-files ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/local-engine-files.stamp")
