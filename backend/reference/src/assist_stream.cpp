/*
 * Streams a connector answer as server-sent events. Each piece of reply text is written as a delta
 * event as soon as the connector passes it on. One final event then carries either the checked
 * answer or the refusal.
 */
#include "assist_stream.h"

#include <memory>

namespace lumora {
namespace {

using nlohmann::json;

bool send_event(httplib::DataSink& sink, const json& event) {
  const std::string text =
      "data: " + event.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
  return sink.write(text.data(), text.size());
}

}  // namespace

bool wants_event_stream(const httplib::Request& req) {
  return req.get_header_value("Accept").find("text/event-stream") != std::string::npos;
}

void stream_answer(const ChatConnector& connector, AssistRequest request, httplib::Response& res) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  // The request is held in a shared pointer because the provider runs after this function returns.
  // `connector` is captured by reference, so it must outlive the response.
  auto question = std::make_shared<const AssistRequest>(std::move(request));
  res.set_chunked_content_provider(
      "text/event-stream", [&connector, question](size_t, httplib::DataSink& sink) {
        const AssistOutcome outcome = connector.ask(
            *question, [&sink](const std::string& piece) { return send_event(sink, {{"delta", piece}}); });
        if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
          // For an abandoned answer nothing more is written, and returning false ends the response
          // without done().
          if (refusal->status == kAbandonedStatus) return false;
          send_event(sink, {{"error", refusal->detail}, {"status", refusal->status}});
        } else {
          send_event(sink, {{"answer", std::get<AssistReply>(outcome).to_json()}});
        }
        sink.done();
        return true;
      });
}

}  // namespace lumora
