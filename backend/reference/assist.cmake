# The assistant (built-in guide and chat model connector) and the ticket
# store, part of the service core, with their tests.
target_sources(lumora_reference_core PRIVATE
  src/assist_options.cpp
  src/assist_request.cpp
  src/assist_reply.cpp
  src/assist_prompt.cpp
  src/assist_routes.cpp
  src/assist_stream.cpp
  src/builtin_guide.cpp
  src/chat_connector.cpp
  src/guide_errors.cpp
  src/guide_text.cpp
  src/guide_topics.cpp
  src/page_controls.cpp
  src/reply_text_reader.cpp
  src/retouch_looks.cpp
  src/ticket_store.cpp
)

add_executable(lumora_assist_tests
  tests/assist_answer_test.cpp
  tests/builtin_guide_test.cpp
  tests/chat_connector_test.cpp
  tests/reply_text_reader_test.cpp
  tests/scripted_chat_server.cpp
  tests/test_certificate.cpp
  tests/ticket_store_test.cpp
)
target_link_libraries(lumora_assist_tests PRIVATE lumora_reference_core GTest::gtest_main)
gtest_discover_tests(lumora_assist_tests)

# /assist and /report through the running binary.
add_executable(lumora_assist_http_tests
  tests/assist_http_test.cpp
  tests/scripted_chat_server.cpp
  tests/test_certificate.cpp
  tests/http_support.cpp
  tests/service_process.cpp
)
target_link_libraries(lumora_assist_http_tests PRIVATE
  lumora_reference_test_support GTest::gtest_main)
add_dependencies(lumora_assist_http_tests lumora-reference)
target_compile_definitions(lumora_assist_http_tests PRIVATE
  LUMORA_REFERENCE_BINARY="$<TARGET_FILE:lumora-reference>")
gtest_discover_tests(lumora_assist_http_tests PROPERTIES TIMEOUT 120)
