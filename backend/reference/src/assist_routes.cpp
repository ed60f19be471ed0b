/*
 * Serves the two assistant routes on an httplib server. Each handler first spends a rate-limit
 * call, then parses the body. It answers with JSON holding either the result or a "detail" text.
 * /assist is answered by the built-in guide when there is no connector, otherwise by the
 * connector, streamed as events when the page accepts them. /report checks the ticket and files it
 * in the store under the data directory.
 */
#include "assist_routes.h"

#include "assist_stream.h"
#include "builtin_guide.h"
#include "json_body.h"

namespace lumora {
namespace {

using nlohmann::json;

void answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // dump replaces invalid UTF-8 instead of throwing.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

const char* const kTooManyQuestions = "提问太频繁了，请稍等一会儿再问。";
const char* const kTooManyTickets = "提交工单太频繁了，请稍后再提交。";

// Takes one call of `rate` for the caller's address; otherwise answers 429.
bool within_rate(ClientRate& rate, const std::string& client, httplib::Response& res,
                 const char* detail) {
  if (rate.allow(client)) return true;
  res.set_header("Retry-After", std::to_string(rate.wait_seconds(client)));
  answer(res, 429, {{"detail", detail}});
  return false;
}

}  // namespace

AssistRoutes::AssistRoutes(const AssistOptions& options, const std::filesystem::path& data_dir)
    : tickets_(data_dir / "tickets") {
  // Only the connector mode creates a connector; the builtin mode leaves connector_ empty, so the
  // guide answers.
  if (options.mode == AssistMode::Connector) connector_.emplace(options);
}

void AssistRoutes::install(httplib::Server& server) {
  // The lambdas capture `this`, so the routes object must outlive the server that runs them.
  server.Post("/assist", [this](const httplib::Request& req, httplib::Response& res) {
    assist(req, res);
  });
  server.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
    report(req, res);
  });
}

void AssistRoutes::assist(const httplib::Request& req, httplib::Response& res) {
  // The rate is spent before the body is read, so malformed requests also count against the
  // caller.
  if (!within_rate(questions_, req.remote_addr, res, kTooManyQuestions)) return;
  const auto body = json_object_body(req.body);
  if (!body) return answer(res, 400, {{"detail", kNotJsonObject}});
  auto parsed = parse_assist_request(*body);
  if (const auto* refusal = std::get_if<std::string>(&parsed)) {
    return answer(res, 400, {{"detail", *refusal}});
  }
  const auto& request = std::get<AssistRequest>(parsed);
  if (!connector_) return answer(res, 200, builtin_guide_answer(request).to_json());
  if (wants_event_stream(req)) return stream_answer(*connector_, request, res);
  const AssistOutcome outcome = connector_->ask(request);
  if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
    return answer(res, refusal->status, {{"detail", refusal->detail}});
  }
  answer(res, 200, std::get<AssistReply>(outcome).to_json());
}

void AssistRoutes::report(const httplib::Request& req, httplib::Response& res) {
  // A ticket must pass both the per-client limit and a shared limit keyed by the empty string,
  // checked in that order.
  if (!within_rate(tickets_per_client_, req.remote_addr, res, kTooManyTickets) ||
      !within_rate(all_tickets_, "", res, kTooManyTickets)) {
    return;
  }
  auto ticket = ticket_from_body(req.body);
  if (const auto* refusal = std::get_if<Refusal>(&ticket)) {
    return answer(res, refusal->status, {{"detail", refusal->detail}});
  }
  const auto filed = tickets_.file(std::move(std::get<json>(ticket)));
  if (const auto* refusal = std::get_if<Refusal>(&filed)) {
    return answer(res, refusal->status, {{"detail", refusal->detail}});
  }
  answer(res, 200, {{"ticket", std::get<int64_t>(filed)}});
}

std::unique_ptr<AssistRoutes> make_assist_routes(const AssistOptions& options,
                                                 const std::filesystem::path& data_dir) {
  // Off gives no routes, so neither path is installed; the builtin and connector modes both get
  // routes.
  if (options.mode == AssistMode::Off) return nullptr;
  return std::make_unique<AssistRoutes>(options, data_dir);
}

}  // namespace lumora
