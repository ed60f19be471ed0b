// What every path of a job answers alike: the header that carries the job's
// token, and the refusals for a missing or wrong token and an unknown job.
#pragma once

namespace lumora {

inline constexpr const char* kTokenHeader = "X-Nelva-Token";
inline constexpr const char* kDenied = "访问凭证无效，请从作品库重新打开这件作品。";
inline constexpr const char* kNoJob = "找不到这件作品，请重新提交照片。";

}  // namespace lumora
