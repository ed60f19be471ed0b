# Shell commands: works folder, local engine, engine installer (library + tests).
add_library(lumora_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/main/shell_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/main/engine_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/main/works_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/main/local_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/main/engine_installer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform/file_tail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform/output_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform/system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform/system_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform/system_text.cpp)
target_include_directories(lumora_shell PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src/main ${CMAKE_CURRENT_LIST_DIR}/src/platform)
target_link_libraries(lumora_shell PUBLIC nlohmann_json::nlohmann_json)
# Lets a shell started from the source tree find the engine sources.
target_compile_definitions(lumora_shell PRIVATE
  LUMORA_DEV_ENGINE_DIR="${CMAKE_CURRENT_LIST_DIR}/../backend/local_engine")

include(GoogleTest)
add_executable(lumora_shell_tests
  ${CMAKE_CURRENT_LIST_DIR}/tests/shell/test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/shell/syscall_journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/shell/works_folder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/shell/crash_consistency_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/shell/local_engine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/shell/engine_installer_test.cpp)
target_link_libraries(lumora_shell_tests PRIVATE lumora_shell GTest::gtest_main ${CMAKE_DL_LIBS})
gtest_discover_tests(lumora_shell_tests DISCOVERY_TIMEOUT 30)

# Benchmark: the save path against dd on the same disk (printed, not asserted).
add_executable(lumora_bench_save_work_file ${CMAKE_CURRENT_LIST_DIR}/../bench/save-work-file.cpp)
target_link_libraries(lumora_bench_save_work_file PRIVATE lumora_shell)
target_include_directories(lumora_bench_save_work_file PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/shell)
