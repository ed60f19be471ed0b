// POST /assist and POST /report: the assistant (the built-in guide or a
// chat model connector) and the ticket store, installed when the assistant
// is set up.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "assist_options.h"
#include "chat_connector.h"
#include "client_rate.h"
#include "ticket_store.h"

namespace lumora {

class AssistRoutes {
 public:
  AssistRoutes(const AssistOptions& options, const std::filesystem::path& data_dir);
  void install(httplib::Server& server);

 private:
  void assist(const httplib::Request& req, httplib::Response& res);
  void report(const httplib::Request& req, httplib::Response& res);

  std::optional<ChatConnector> connector_;  // none: the built-in guide answers
  TicketStore tickets_;
  // Each question may spend the operator's model quota, each ticket is a file:
  // both are bounded per client, tickets also over all clients.
  ClientRate questions_{20, std::chrono::seconds(3)};
  ClientRate tickets_per_client_{5, std::chrono::minutes(2)};
  ClientRate all_tickets_{60, std::chrono::seconds(10)};
};

// The routes for these settings, or nothing when the assistant is off.
std::unique_ptr<AssistRoutes> make_assist_routes(const AssistOptions& options,
                                                 const std::filesystem::path& data_dir);

}  // namespace lumora
