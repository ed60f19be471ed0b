# Prepared line sculptures of two demonstration scenes (served under
# /sculpture/): each scene's .ksplat is captured from three nearby viewpoints
# on the CPU, the sculpture worker's own code (run by Node) paints and lifts the
# strokes, and the still picture is drawn from the first viewpoint. Small
# `test` ones are made with everything from the test scenes (page tests read
# them from <build>/sculptures/test); full ones by `showcase-sculptures` (make
# run). Rebuilt only when a scene, a tool or the worker's code changes.
add_library(lumora_sculpture STATIC src/ksplat_reader.cpp src/splat_capture.cpp src/line_still.cpp)
target_link_libraries(lumora_sculpture PUBLIC lumora_showcase)
target_compile_options(lumora_sculpture PRIVATE -Wall -Wextra)

add_executable(lumora-sculpture tools/sculpture_tool.cpp)
target_link_libraries(lumora-sculpture PRIVATE lumora_sculpture)

add_executable(lumora_sculpture_tests tests/sculpture_capture_test.cpp)
target_link_libraries(lumora_sculpture_tests PRIVATE lumora_sculpture lumora_reference_test_support GTest::gtest_main)
gtest_discover_tests(lumora_sculpture_tests)

find_program(LUMORA_NODE node)
set(sculpture_script "${CMAKE_SOURCE_DIR}/scripts/build-sculpture.mjs")
file(GLOB sculpture_worker_code CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/studio/sculpture/*.ts")
list(FILTER sculpture_worker_code EXCLUDE REGEX "\\.test\\.ts$")

# Capture size and still height per density: the worker's own 1024 × 640 for
# the full sculptures, a quarter of it for the test ones.
set(sculpture_size_full 1024 640 640)
set(sculpture_size_test 256 160 160)

if(LUMORA_NODE)
  foreach(density IN ITEMS test full)
    list(GET sculpture_size_${density} 0 width)
    list(GET sculpture_size_${density} 1 height)
    list(GET sculpture_size_${density} 2 still_height)
    set(scenes "${CMAKE_BINARY_DIR}/scenes/${density}")
    set(out "${CMAKE_BINARY_DIR}/sculptures/${density}")
    set(outputs_${density} "")
    foreach(scene IN ITEMS louvre yozakura)
      add_custom_command(
        OUTPUT "${out}/${scene}.json" "${out}/${scene}.bin" "${out}/${scene}-still.webp"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
        COMMAND lumora-sculpture views "${scenes}/${scene}.ksplat" ${width} ${height} "${out}/${scene}-views.rgba"
        COMMAND "${LUMORA_NODE}" "${sculpture_script}" "${out}/${scene}-views.rgba" ${width} ${height} ${scene} "${out}"
        COMMAND lumora-sculpture still "${out}/${scene}.json" "${out}/${scene}.bin" ${still_height} "${out}/${scene}-still.webp"
        COMMAND ${CMAKE_COMMAND} -E rm -f "${out}/${scene}-views.rgba"
        DEPENDS lumora-sculpture "${scenes}/scene-manifest.json" "${sculpture_script}" ${sculpture_worker_code}
        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
        COMMENT "Making the ${scene} line sculpture (${density} density)")
      list(APPEND outputs_${density} "${out}/${scene}.json")
    endforeach()
  endforeach()
  add_custom_target(showcase-test-sculptures ALL DEPENDS ${outputs_test})
  add_dependencies(showcase-test-sculptures showcase-test-scenes)
  add_custom_target(showcase-sculptures DEPENDS ${outputs_full})
  add_dependencies(showcase-sculptures showcase-scenes)
else()
  message(WARNING "Node not found: the prepared line sculptures are not made")
endif()
