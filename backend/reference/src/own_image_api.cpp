/*
 * Calls the user's own images API. The address is first checked: its scheme, forbidden characters,
 * and a host that must not resolve inside unless that is allowed. Then one multipart POST is sent
 * and its answer becomes picture bytes or a Refusal. Transport errors are mapped through
 * failure_of and HTTP statuses through status_refusal. A picture answered by link is fetched under
 * the same address check and time limit, with a size cap.
 */
#include "own_image_api.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "assist_request.h"
#include "outside_client.h"

namespace lumora {
namespace {

using nlohmann::json;

const char* const kBadAddress =
    "接口地址无效：请填写以 http:// 或 https:// 开头、不带账号和参数的地址，例如 https://api.example.com/v1。";
const char* const kInsideAddress = "接口地址指向本机或内部网络，本服务不会访问这类地址。";
const char* const kTimedOut = "你的图像接口没有在限定时间内返回图片，请稍后重试。";
const char* const kUnreachable = "无法连接你填写的图像接口，请检查接口地址。";
const char* const kCertificate = "你的图像接口的 HTTPS 证书无法验证，请检查接口地址。";
const char* const kKeyRefused = "你的图像接口拒绝了这个 API Key，请检查 Key 是否正确、是否开通了图像编辑。";
const char* const kNotFound = "这个接口地址下没有图像编辑接口（images/edits），请检查接口地址。";
const char* const kBusy = "你的图像接口额度不足或请求过于频繁，请稍后重试。";
const char* const kNoPicture = "你的图像接口的回答里没有可用的图片。";
// A picture answered by link is fetched up to this size.
constexpr size_t kMaxPictureBytes = 64u << 20;

std::string failed_status(int status) {
  return "你的图像接口出错（" + std::to_string(status) + "），请稍后重试。";
}

std::string host_of(const std::string& origin) {
  const std::string rest = origin.substr(origin.find("://") + 3);
  // A bracketed IPv6 host is returned without its brackets; otherwise the host ends at the port's
  // colon, if there is one.
  if (rest.starts_with('[')) return rest.substr(1, rest.find(']') - 1);
  return rest.substr(0, rest.find(':'));
}

bool is_inside_v4(uint32_t a) {
  // Each network is given with a prefix length; the address is inside when its top `bits` bits
  // equal the network's, so a length of 8 compares only the highest byte.
  const auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8) || in(0x0a000000, 8) || in(0x7f000000, 8) || in(0xa9fe0000, 16) ||
         in(0xac100000, 12) || in(0xc0a80000, 16) || in(0x64400000, 10);
}

bool is_inside(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    return is_inside_v4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  }
  // Families other than IPv4 and IPv6 count as inside, so such a host is refused.
  if (address->sa_family != AF_INET6) return true;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  // An IPv4 address carried in IPv6 form is judged by the IPv4 rules on its last four bytes.
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    return is_inside_v4(uint32_t(a.s6_addr[12]) << 24 | uint32_t(a.s6_addr[13]) << 16 |
                        uint32_t(a.s6_addr[14]) << 8 | a.s6_addr[15]);
  }
  // Besides loopback, unspecified and link-local addresses, any address whose first seven bits
  // match those of 0xfc is inside.
  return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a) ||
         (a.s6_addr[0] & 0xfe) == 0xfc;
}

// Whether any address the host resolves to is on this machine or a private network.
bool resolves_inside(const std::string& host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;  // fails on connecting
  bool inside = false;
  // One inside address among all those the host resolves to is enough to refuse it.
  for (const addrinfo* a = found; a; a = a->ai_next) inside = inside || is_inside(a->ai_addr);
  freeaddrinfo(found);
  return inside;
}

// The address split for requests, or a refusal; `with_query` admits the
// signed links an API answers with.
std::variant<OutsideAddress, Refusal> checked_address(const std::string& url, bool with_query,
                                                      const OwnApiPolicy& policy) {
  // '@' is always forbidden so no account can be put into the address; '?' and '#' are allowed
  // only in links the API answers with.
  const char* const forbidden = with_query ? "@ \t\r\n" : "@?# \t\r\n";
  if (!is_outside_address(url) || url.find_first_of(forbidden) != std::string::npos) {
    return Refusal{400, kBadAddress};
  }
  OutsideAddress address = split_outside_address(url);
  const std::string host = host_of(address.origin);
  if (host.empty()) return Refusal{400, kBadAddress};
  if (!policy.allow_local && resolves_inside(host)) return Refusal{400, kInsideAddress};
  return address;
}

Refusal failure_of(httplib::Error error, std::chrono::steady_clock::duration waited,
                   const OwnApiPolicy& policy) {
  // Time-outs answer 504; certificate and every other failure answer 502, each with its own
  // message.
  switch (outside_failure(error, waited, std::chrono::seconds(policy.timeout_seconds))) {
    case OutsideFailure::TimedOut:
      return {504, kTimedOut};
    case OutsideFailure::Certificate:
      return {502, kCertificate};
    default:
      return {502, kUnreachable};
  }
}

// The API's own explanation of a refused request, without the key.
std::string api_message(const std::string& body, const std::string& key) {
  // Parsing without exceptions makes a body that is not JSON give the empty message, which
  // status_refusal treats as no explanation.
  const json answer = json::parse(body, nullptr, false);
  if (!answer.is_object() || !answer.contains("error") || !answer["error"].is_object()) return "";
  const json& error = answer["error"];
  if (!error.contains("message") || !error["message"].is_string()) return "";
  std::string message = cut_utf8(error["message"].get<std::string>(), 200);
  // Every occurrence of the key is replaced, the search restarting from the beginning after each
  // replacement; an empty key skips the loop.
  for (size_t at; !key.empty() && (at = message.find(key)) != std::string::npos;) {
    message.replace(at, key.size(), "***");
  }
  return message;
}

Refusal status_refusal(int status, const std::string& body, const std::string& key) {
  // Statuses the user can act on get fixed messages: 401 and 403 point at the key, 404 at the
  // address, and 429 answers 503 so the user retries later.
  if (status == 401 || status == 403) return {502, kKeyRefused};
  if (status == 404) return {502, kNotFound};
  if (status == 429) return {503, kBusy};
  const std::string message = api_message(body, key);
  // Other 4xx statuses show the API's own message when it gave one; 5xx statuses and answers
  // without a message get the generic text with the status number.
  if (status >= 400 && status < 500 && !message.empty()) {
    return {502, "你的图像接口拒绝了这次请求：" + message};
  }
  return {502, failed_status(status)};
}

std::optional<std::string> from_base64(std::string text) {
  // Line breaks and spaces are removed before the length check, so wrapped base64 still decodes.
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes of output: a 4-character text ending in one '='
  // returns 3, and trimming one leaves 2 bytes.
  const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  out.resize(size_t(n) - padding);
  return out;
}

OwnApiOutcome fetched_picture(const std::string& url, const OwnApiPolicy& policy) {
  const auto address = checked_address(url, true, policy);
  // Any refusal of the link, whatever its reason, is reported only as the answer holding no usable
  // picture.
  if (std::holds_alternative<Refusal>(address)) return Refusal{502, kNoPicture};
  const auto& [origin, path] = std::get<OutsideAddress>(address);
  auto client = outside_client(origin, {std::chrono::seconds(policy.timeout_seconds), ""});
  std::string picture;
  const auto started = std::chrono::steady_clock::now();
  const auto result = client.Get(path.empty() ? "/" : path, [&](const char* data, size_t size) {
    picture.append(data, size);
    // Returning false once the picture passes kMaxPictureBytes stops the transfer, and the failed
    // result then goes through failure_of.
    return picture.size() <= kMaxPictureBytes;
  });
  if (!result) return failure_of(result.error(), std::chrono::steady_clock::now() - started, policy);
  if (result->status != 200) return Refusal{502, kNoPicture};
  return picture;
}

OwnApiOutcome picture_of(const std::string& body, const OwnApiPolicy& policy) {
  const json answer = json::parse(body, nullptr, false);
  const json* first = nullptr;
  if (answer.is_object() && answer.contains("data") && answer["data"].is_array() &&
      !answer["data"].empty() && answer["data"][0].is_object()) {
    first = &answer["data"][0];
  }
  // A base64 picture is preferred over a link; if b64_json is present but cannot be decoded, the
  // link is not tried and the answer is refused.
  if (first && first->contains("b64_json") && (*first)["b64_json"].is_string()) {
    if (auto bytes = from_base64((*first)["b64_json"].get<std::string>())) return *bytes;
  } else if (first && first->contains("url") && (*first)["url"].is_string()) {
    return fetched_picture((*first)["url"].get<std::string>(), policy);
  }
  return Refusal{502, kNoPicture};
}

}  // namespace

std::string prompt_with_history(const std::string& prompt, const std::vector<std::string>& history) {
  // With no earlier requests the prompt is sent as it is; otherwise a heading, one "- " line per
  // earlier request in order, and then this request.
  if (history.empty()) return prompt;
  std::string text = "这张图已经按下面的要求依次修改过：\n";
  for (const auto& earlier : history) text += "- " + earlier + "\n";
  return text + "在它的基础上，这次的修改要求：\n" + prompt;
}

OwnApiOutcome edit_with_own_api(const OwnImageApi& api, const std::string& jpeg,
                                const std::string& prompt, const OwnApiPolicy& policy) {
  const auto address = checked_address(api.address, false, policy);
  if (const auto* refused = std::get_if<Refusal>(&address)) return *refused;
  const auto& [origin, prefix] = std::get<OutsideAddress>(address);
  auto client = outside_client(origin, {std::chrono::seconds(policy.timeout_seconds), ""});
  httplib::MultipartFormDataItems items = {{"image", jpeg, "image.jpg", "image/jpeg"},
                                           {"prompt", prompt, "", ""}};
  // The model field is added only when one is named; otherwise the form holds just the image and
  // the prompt.
  if (!api.model.empty()) items.push_back({"model", api.model, "", ""});
  const httplib::Headers headers = {{"Authorization", "Bearer " + api.key}};
  const auto started = std::chrono::steady_clock::now();
  const auto result = client.Post((prefix.empty() ? "/v1" : prefix) + "/images/edits", headers, items);
  if (!result) return failure_of(result.error(), std::chrono::steady_clock::now() - started, policy);
  // Any status outside 2xx goes to status_refusal; the key is passed only so it can be masked in
  // the API's message.
  if (result->status < 200 || result->status >= 300) {
    return status_refusal(result->status, result->body, api.key);
  }
  return picture_of(result->body, policy);
}

}  // namespace lumora
