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
#include "ticket_store.h"

namespace lumora {

class AssistRoutes {
 public:
  AssistRoutes(const AssistOptions& options, const std::filesystem::path& data_dir);
  void install(httplib::Server& server);

 private:
  void assist(const httplib::Request& req, httplib::Response& res) const;
  void report(const httplib::Request& req, httplib::Response& res);

  std::optional<ChatConnector> connector_;  // none: the built-in guide answers
  TicketStore tickets_;
};

// The routes for these settings, or nothing when the assistant is off.
std::unique_ptr<AssistRoutes> make_assist_routes(const AssistOptions& options,
                                                 const std::filesystem::path& data_dir);

}  // namespace lumora
