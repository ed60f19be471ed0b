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
