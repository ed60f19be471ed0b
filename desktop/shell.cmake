# Shell commands: works folder, local engine, engine installer (library + tests).
add_library(lumora_shell STATIC src/main/shell_commands.cpp)
target_include_directories(lumora_shell PUBLIC src/main src/platform)
target_link_libraries(lumora_shell PUBLIC nlohmann_json::nlohmann_json)
