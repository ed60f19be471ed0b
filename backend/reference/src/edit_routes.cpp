/*
 * Serves POST /edit. A request passes, in order, the token header, the JSON object check,
 * read_edit_request, the job lookup and token match, and finally the per-job turn from EditTurns,
 * which is held until the answer is written. The base image is then resolved and checked against
 * the job's published files. Next, either the prompt is read into adjustments and developed here,
 * or the user's own images API makes the version. Both paths end in publish, which writes the
 * JPEG, records it in the job and answers its name, signed link and size.
 */
#include "edit_routes.h"

#include <chrono>
#include <cmath>
#include <filesystem>

#include "atomic_file.h"
#include "edit_prompt.h"
#include "edit_request.h"
#include "edit_turns.h"
#include "job_access.h"
#include "json_body.h"
#include "own_api_version.h"
#include "photo_version.h"

namespace lumora {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kNoBase = "找不到要修改的图片版本，请重新选择原图或某一版。";
const char* const kDamaged = "要修改的图片已损坏，无法读取，请换一版图片再试。";
const char* const kOwnApiNote = "已由你的图像接口完成修改。";
const char* const kAbilities =
    "内置修图器能调整曝光、白平衡、对比与影调曲线、饱和度与分色、黑白、胶片颗粒与光晕、"
    "暗角、降噪和锐化，也能向四周扩展画布。";
// Versions answered with a signed link stay valid this long, like other files.
constexpr int64_t kLinkSeconds = 6 * 3600;
constexpr int kJpegQuality = 92;

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& detail) {
  reply(res, status, {{"detail", detail}});
}

// Joins with the Chinese enumeration comma: {"曝光","黑白"} gives "曝光、黑白", and an empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : "、") + item;
  return out;
}

// The same request always gives the same picture (grain included).
uint64_t seed_of(const EditRequest& r) {
  // Each byte is xored in and then multiplied. After each field, one extra 0xff step marks where
  // the field ends, so text moved between job id, base and prompt hashes differently. Strength,
  // size and pad ratio are not part of the seed.
  uint64_t hash = 1469598103934665603ULL;
  const auto mix = [&hash](std::string_view text) {
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    hash = (hash ^ 0xff) * 1099511628211ULL;
  };
  mix(r.job_id);
  mix(r.base);
  mix(r.prompt);
  return hash;
}

// 0.25 gives "25%". lround rounds halves away from zero, so 0.125 (12.5) gives "13%".
std::string percent_text(double ratio) { return std::to_string(std::lround(ratio * 100)) + "%"; }

// The Chinese note of the reply: what was changed and what was not done.
std::string note_for(const std::vector<std::string>& applied, const EditRequest& request,
                     const std::vector<std::string>& unsupported) {
  std::string note;
  if (!applied.empty()) note += "已按描述调整：" + joined(applied) + "。";
  if (request.pad_ratio > 0) {
    note += "画布向四周各扩展 " + percent_text(request.pad_ratio) +
            "，新增区域由原图边缘延续并柔化，不会生成新的景物。";
  }
  if (!unsupported.empty()) note += "内置修图器做不到、这次没有执行：" + joined(unsupported) + "。";
  return note;
}

// Without a chosen base an edit continues the conversation: the newest
// version once the page reports earlier requests, else the photo.
std::string base_of(const EditRequest& request, const Job& job) {
  // An explicit base is always used as given. With history reported but no stored edits yet, the
  // photo is the base.
  if (!request.base.empty()) return request.base;
  return request.history.empty() || job.edits.empty() ? kPhotoName : job.edits.back();
}

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class EditHandler {
 public:
  explicit EditHandler(EditServices services) : s_(services) {}

  void operator()(const httplib::Request& req, httplib::Response& res) const {
    // Without a token no job can be opened, whatever the body says.
    const std::string token = req.get_header_value(kTokenHeader);
    // This is checked before the body is parsed, so a request without a token gets 403 even when
    // its body is malformed.
    if (token.empty()) return refuse(res, 403, kDenied);
    const auto body = json_object_body(req.body);
    if (!body) return refuse(res, 400, kNotJsonObject);
    std::string detail;
    const auto request = read_edit_request(*body, detail);
    if (!request) return refuse(res, 400, detail);
    // An unknown or malformed job id gives 404 before any token comparison, so the 403 below only
    // means a wrong token for an existing job.
    if (!is_job_id(request->job_id) || !s_.store.job(request->job_id)) return refuse(res, 404, kNoJob);
    if (!s_.store.token_matches(request->job_id, token)) return refuse(res, 403, kDenied);
    Refusal refusal;
    // The handle releases the job's turn when it goes out of scope at the end of this call, that
    // is, after edit has written the answer. Until then, another edit of the same job is refused
    // by claim.
    const auto turn = turns_.claim(*s_.store.job(request->job_id), refusal);
    if (!turn) return refuse(res, refusal.status, refusal.detail);
    edit(*request, res);
  }

 private:
  void edit(EditRequest request, httplib::Response& res) const {
    const auto job = s_.store.job(request.job_id);
    const fs::path dir = s_.store.job_dir(request.job_id);
    // The default base is resolved before the check, so it is validated like an explicit one. Only
    // image names the job has published, and whose file still exists in the job directory, are
    // accepted.
    request.base = base_of(request, *job);
    if (!is_image_file_name(request.base) || !published_files(*job).contains(request.base) ||
        !fs::is_regular_file(dir / request.base)) {
      return refuse(res, 404, kNoBase);
    }
    // With the user's own API the prompt is never read here, so that answer carries no applied or
    // unsupported lists.
    if (request.own_api) return edit_with_own_api(request, dir, res);
    const EditPlan plan = read_edit_prompt(request.prompt);
    const Adjustments adjustments = scaled(plan.adjustments, request.balanced ? 1.5f : 1.0f);
    // The labels come from the scaled adjustments, so the reply names the values actually used at
    // the chosen strength.
    const auto applied = describe_adjustments(adjustments);
    // A request that only pads still proceeds, because pad_ratio > 0. The 422 is given only when
    // there is neither an adjustment nor padding, and it names any unsupported requests.
    if (applied.empty() && request.pad_ratio == 0) {
      const std::string cannot =
          plan.unsupported.empty() ? "" : "（做不到：" + joined(plan.unsupported) + "）";
      return refuse(res, 422, "内置修图器没能从这段描述里读出可以执行的调整" + cannot + "，图片没有改动。" +
                                  kAbilities);
    }
    Image image;
    // Only ImageError, from reading or developing the base, becomes 422; any other exception
    // leaves this handler.
    try {
      image = edit_photo(read_file(dir / request.base), adjustments, request.pad_ratio,
                         request.size, seed_of(request), s_.decodes);
    } catch (const ImageError&) {
      return refuse(res, 422, kDamaged);
    }
    publish(request, image,
            {{"note", note_for(applied, request, plan.unsupported)}, {"applied", applied},
             {"unsupported", plan.unsupported}},
            res);
  }

  void edit_with_own_api(const EditRequest& request, const fs::path& dir, httplib::Response& res) const {
    std::variant<Image, Refusal> made;
    try {
      made = own_api_version(request, read_file(dir / request.base), s_.decodes, s_.own_api);
    } catch (const ImageError&) {
      return refuse(res, 422, kDamaged);
    }
    if (const auto* refused = std::get_if<Refusal>(&made)) return refuse(res, refused->status, refused->detail);
    publish(request, std::get<Image>(made), {{"note", kOwnApiNote}}, res);
  }

  // Stores the version, named with the request's tag so that a page which
  // lost the answer can tell its version from others, and answers it.
  void publish(const EditRequest& request, const Image& image, json details, httplib::Response& res) const {
    const fs::path dir = s_.store.job_dir(request.job_id);
    // With a tag the name is edit_ plus the 16 tag digits plus 8 random digits, 24 hex in all.
    // Without a tag it is 16 random digits.
    const std::string name = "edit_" + request.request_tag + random_hex(request.request_tag.empty() ? 16 : 8) + ".jpg";
    write_file_atomically(dir / name, encode_jpeg(image, kJpegQuality));
    // The file is written before the job record is updated. If add_edit refuses, the written file
    // is removed and 404 is answered, so no unlisted version stays on disk.
    if (!s_.store.add_edit(request.job_id, name)) {
      fs::remove(dir / name);
      return refuse(res, 404, kNoJob);
    }
    // update merges into the path's own details. The built-in path answers note, applied and
    // unsupported, and the own-API path answers only note, each plus these four keys.
    details.update({{"image", name},
                    {"file_url", s_.signer.signed_path(request.job_id, name, now_seconds() + kLinkSeconds)},
                    {"width", image.width},
                    {"height", image.height}});
    reply(res, 200, details);
  }

  EditServices s_;
  // EditTurns holds its set of running jobs through a shared pointer, so every copy of this
  // handler, including the one the server stores, shares the same set.
  EditTurns turns_;
};

}  // namespace

void install_edit_routes(httplib::Server& server, EditServices services) {
  server.Post("/edit", EditHandler(services));
}

}  // namespace lumora
