// The chat model's answer to POST /assist as server-sent events, for a page
// that asks for them with "Accept: text/event-stream". Each event is one
// "data:" line holding a JSON object:
//   {"delta": text}                 the next piece of the reply text
//   {"answer": {reply, mood, …}}    the checked answer; the reply replaces
//                                   the pieces (it may have been cut or
//                                   repaired), and the stream ends
//   {"error": detail, "status": n}  the answer failed; the stream ends
// A page that goes away stops the model's answer at its next piece.
#pragma once

#include <httplib.h>

#include "assist_request.h"
#include "chat_connector.h"

namespace lumora {

bool wants_event_stream(const httplib::Request& req);
void stream_answer(const ChatConnector& connector, AssistRequest request, httplib::Response& res);

}  // namespace lumora
