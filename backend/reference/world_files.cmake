# World files: the SPZ and GLB writers, their tests, and the generator of the
# explorer's test worlds.
add_library(lumora_world_files STATIC src/spz_writer.cpp src/glb_writer.cpp)
target_include_directories(lumora_world_files PUBLIC src)
target_link_libraries(lumora_world_files PUBLIC PkgConfig::REF_DEPS nlohmann_json::nlohmann_json)
target_compile_options(lumora_world_files PRIVATE -Wall -Wextra)

add_executable(lumora_world_files_tests tests/spz_writer_test.cpp tests/glb_writer_test.cpp)
target_link_libraries(lumora_world_files_tests PRIVATE lumora_world_files GTest::gtest_main)
gtest_discover_tests(lumora_world_files_tests)

# Writes the test worlds (three splat levels and the colliders) into a folder.
add_executable(lumora-world-fixtures tools/world_fixtures.cpp tools/world_course.cpp)
target_link_libraries(lumora-world-fixtures PRIVATE lumora_world_files)

# The world generator of the service (on with --world): builds worlds from
# developed works, keeps them, serves their files on a port of its own and
# answers the world calls.
add_library(lumora_world_service STATIC
  src/world_surround.cpp
  src/world_generator.cpp
  src/world_collider.cpp
  src/world_mood.cpp
  src/world_store.cpp
  src/world_maker.cpp
  src/world_runner.cpp
  src/world_file_host.cpp
  src/world_relay.cpp
  src/world_routes.cpp
  src/world_feature.cpp
)
target_link_libraries(lumora_world_service PUBLIC lumora_reference_core lumora_world_files)
target_compile_options(lumora_world_service PRIVATE -Wall -Wextra)
target_link_libraries(lumora-reference PRIVATE lumora_world_service)

add_executable(lumora_world_service_tests tests/world_generator_test.cpp)
target_link_libraries(lumora_world_service_tests PRIVATE
  lumora_world_service lumora_reference_test_support GTest::gtest_main)
gtest_discover_tests(lumora_world_service_tests)

# The world calls over HTTP against the built binary.
add_executable(lumora_world_http_tests
  tests/world_http_test.cpp tests/http_support.cpp tests/service_process.cpp)
target_link_libraries(lumora_world_http_tests PRIVATE
  lumora_reference_test_support GTest::gtest_main)
add_dependencies(lumora_world_http_tests lumora-reference)
target_compile_definitions(lumora_world_http_tests PRIVATE
  LUMORA_REFERENCE_BINARY="$<TARGET_FILE:lumora-reference>")
gtest_discover_tests(lumora_world_http_tests PROPERTIES TIMEOUT 300)

# Benchmark (built on demand by bench/world-generation.sh).
add_executable(lumora_bench_world EXCLUDE_FROM_ALL
  ${CMAKE_CURRENT_SOURCE_DIR}/../../bench/world_generation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/../../bench/bench_support.cpp)
target_link_libraries(lumora_bench_world PRIVATE lumora_world_service)
