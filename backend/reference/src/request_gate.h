// What a request must show before its body is read: a declared length within
// the limit of its route (bodies are never taken in chunks or until the
// connection ends), and, on paths that open a job, a token some job holds.
// A refused request's body is never read; its connection is closed after the
// answer, since the rest of the body would otherwise pass for a next request.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "refusal.h"

namespace lumora {

// The most a body of `path` may hold (0 where none is taken); nothing for
// the photo upload, whose reader enforces its own limit.
std::optional<size_t> body_limit(std::string_view method, std::string_view path);

// Whether `path` is only answered for a job's token.
bool needs_job_token(std::string_view path);

// The refusal for a request that may not be read further, or nothing.
// `known_token` says whether a token opens any job.
std::optional<Refusal> refuse_before_body(
    const httplib::Request& req, const std::function<bool(const std::string&)>& known_token);

// Refuses `req` with `refusal` as JSON and closes its connection afterwards.
void answer_unread(httplib::Response& res, const Refusal& refusal);

}  // namespace lumora
