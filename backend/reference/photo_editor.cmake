# The built-in photo editor behind /edit, part of the service core, with its
# tests and benchmark.
target_sources(lumora_reference_core PRIVATE
  src/edit_prompt.cpp
  src/edit_request.cpp
  src/edit_routes.cpp
  src/edit_wishes.cpp
  src/image_effects.cpp
  src/own_api_version.cpp
  src/own_image_api.cpp
  src/photo_editor.cpp
  src/photo_version.cpp
  src/prompt_text.cpp
)

add_executable(lumora_photo_editor_tests tests/photo_editor_test.cpp)
target_link_libraries(lumora_photo_editor_tests PRIVATE
  lumora_reference_test_support GTest::gtest_main)
gtest_discover_tests(lumora_photo_editor_tests)

# /edit through the running binary.
add_executable(lumora_edit_http_tests
  tests/edit_http_test.cpp
  tests/images_api_stand_in.cpp
  tests/own_api_http_test.cpp
  tests/http_support.cpp
  tests/service_process.cpp
)
target_link_libraries(lumora_edit_http_tests PRIVATE
  lumora_reference_test_support GTest::gtest_main)
add_dependencies(lumora_edit_http_tests lumora-reference)
target_compile_definitions(lumora_edit_http_tests PRIVATE
  LUMORA_REFERENCE_BINARY="$<TARGET_FILE:lumora-reference>")
gtest_discover_tests(lumora_edit_http_tests PROPERTIES TIMEOUT 300)

# Benchmark (built on demand by bench/photo-edit.sh).
add_executable(lumora_bench_photo_edit EXCLUDE_FROM_ALL
  ${CMAKE_CURRENT_SOURCE_DIR}/../../bench/photo_edit.cpp)
target_link_libraries(lumora_bench_photo_edit PRIVATE lumora_reference_core)
