# Demonstration scenes of the landing page: the .ksplat writer, the scene
# builder and the scenes it makes, and the hand-written quotations' strokes
# (taglines.json beside the scenes), drawn from two Debian fonts. The tiny `test` scenes are built with
# everything (page tests read them from <build>/scenes/test); the full ones only
# by the `showcase-scenes` target (make run), rebuilt when the builder or the
# sources change.
add_library(lumora_showcase STATIC src/ksplat_writer.cpp src/showcase_scene.cpp src/glyph_strokes.cpp)
target_link_libraries(lumora_showcase PUBLIC lumora_reference_core)
target_compile_options(lumora_showcase PRIVATE -Wall -Wextra)

add_executable(lumora-scene-builder tools/scene_builder.cpp)
target_link_libraries(lumora-scene-builder PRIVATE lumora_showcase)

find_package(Freetype REQUIRED)
add_executable(lumora-tagline-builder tools/tagline_builder.cpp)
target_link_libraries(lumora-tagline-builder PRIVATE lumora_showcase Freetype::Freetype)
set(LUMORA_HAND_LATIN_FONT "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf" CACHE FILEPATH
    "Script font whose centre lines write the Latin quotations (fonts-urw-base35)")
set(LUMORA_HAND_CJK_FONT "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" CACHE FILEPATH
    "Font collection whose centre lines write the Chinese and Japanese quotations (fonts-noto-cjk)")
set(tagline_sources "${CMAKE_SOURCE_DIR}/web/showcase/tagline-sources.json")

add_executable(lumora_showcase_tests tests/ksplat_writer_test.cpp tests/showcase_scene_test.cpp tests/glyph_strokes_test.cpp)
target_link_libraries(lumora_showcase_tests PRIVATE lumora_showcase lumora_reference_test_support GTest::gtest_main)
gtest_discover_tests(lumora_showcase_tests)

set(showcase_sources "${CMAKE_SOURCE_DIR}/web/showcase/scene-sources.json")
file(READ "${showcase_sources}" showcase_sources_text)
string(REGEX MATCHALL "\"photo\": \"[^\"]+\"" showcase_photo_fields "${showcase_sources_text}")
set(showcase_photos "")
foreach(field IN LISTS showcase_photo_fields)
  string(REGEX REPLACE "\"photo\": \"([^\"]+)\"" "\\1" photo "${field}")
  list(APPEND showcase_photos "${photo}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${showcase_sources}")

foreach(density IN ITEMS test full)
  set(out "${CMAKE_BINARY_DIR}/scenes/${density}")
  add_custom_command(
    OUTPUT "${out}/scene-manifest.json"
    COMMAND lumora-scene-builder "${showcase_sources}" ${density} "${out}"
    DEPENDS lumora-scene-builder "${showcase_sources}" ${showcase_photos}
    COMMENT "Developing the demonstration scenes (${density} density)")
  add_custom_command(
    OUTPUT "${out}/taglines.json"
    COMMAND lumora-tagline-builder "${tagline_sources}" "${out}/taglines.json" "${LUMORA_HAND_LATIN_FONT}" "${LUMORA_HAND_CJK_FONT}"
    DEPENDS lumora-tagline-builder "${tagline_sources}" "${LUMORA_HAND_LATIN_FONT}" "${LUMORA_HAND_CJK_FONT}"
    COMMENT "Writing the quotations' strokes (${density} scenes)")
endforeach()
add_custom_target(showcase-test-scenes ALL DEPENDS "${CMAKE_BINARY_DIR}/scenes/test/scene-manifest.json" "${CMAKE_BINARY_DIR}/scenes/test/taglines.json")
add_custom_target(showcase-scenes DEPENDS "${CMAKE_BINARY_DIR}/scenes/full/scene-manifest.json" "${CMAKE_BINARY_DIR}/scenes/full/taglines.json")
