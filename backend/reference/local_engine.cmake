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
foreach(check IN ITEMS engine installer)
  add_test(NAME local_engine_${check} COMMAND /usr/bin/python3 "${local_engine_dir}/tests/${check}_test.py")
  set_tests_properties(local_engine_${check} PROPERTIES TIMEOUT 400)
endforeach()
