/*
 * Sends the prepared source to the user's images API as JPEG and reads the answer back as an image
 * at the output's size; a refusal from the API is returned unchanged.
 */
#include "own_api_version.h"

#include "photo_version.h"

namespace lumora {
namespace {

constexpr int kSentQuality = 92;
const char* const kNotAPicture = "你的图像接口返回的内容不是可以读取的图片。";

}  // namespace

std::variant<Image, Refusal> own_api_version(const EditRequest& request, std::string_view source,
                                             DecodeBudget& decodes, const OwnApiPolicy& policy) {
  const auto keep = [](Image image) { return image; };
  const std::string sent =
      encode_jpeg(with_prepared_source(source, request.pad_ratio, request.size, decodes, keep), kSentQuality);
  // request.own_api must hold a value here.
  const auto answer = edit_with_own_api(*request.own_api, sent,
                                        prompt_with_history(request.prompt, request.history), policy);
  if (const auto* refused = std::get_if<Refusal>(&answer)) return *refused;
  try {
    // The answer is read with no padding so the canvas is not grown a second time; only this
    // read's ImageError becomes a refusal, while one from the source escapes to the caller.
    return with_prepared_source(std::get<std::string>(answer), 0, request.size, decodes, keep);
  } catch (const ImageError&) {
    return Refusal{502, kNotAPicture};
  }
}

}  // namespace lumora
