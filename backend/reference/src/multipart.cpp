/*
 * Splits a multipart/form-data body into named parts in one forward pass. parse_multipart takes
 * the boundary from the content type and walks from delimiter to delimiter. For each part it reads
 * the Content-Disposition line for name and filename through `parameter`, and keeps the content as
 * a view into the body. Any structural fault yields nothing rather than a partial map.
 */
#include "multipart.h"

#include <algorithm>
#include <cctype>

namespace lumora {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // Goes through unsigned char, so bytes above 127 never reach tolower as negative values.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Value of `key=` in a header value, quoted or bare; nothing when absent.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
  // The key is found in the lowered copy, which has the same length, and the value is cut from the
  // original, so its case survives.
  const std::string lowered = lower(header);
  size_t at = 0;
  while ((at = lowered.find(key, at)) != std::string::npos) {
    // The key must start a parameter, so "name" inside "filename" is skipped: the character before
    // it there is "e".
    const bool starts_word = at == 0 || lowered[at - 1] == ';' || lowered[at - 1] == ' ';
    const size_t eq = at + key.size();
    if (!starts_word || eq >= header.size() || header[eq] != '=') {
      ++at;
      continue;
    }
    std::string_view rest = header.substr(eq + 1);
    if (rest.starts_with('"')) {
      const size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(rest.substr(1, close - 1));
    }
    // A bare value runs to the next ';' or the end of the header.
    return std::string(rest.substr(0, rest.find(';')));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::map<std::string, FormPart>> parse_multipart(std::string_view body,
                                                               std::string_view content_type) {
  if (!lower(content_type).starts_with("multipart/form-data")) return std::nullopt;
  const auto boundary = parameter(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  // Every delimiter after the first is preceded by CRLF, which belongs to the delimiter, not to
  // the content before it.
  const std::string separator = "\r\n" + delimiter;

  std::map<std::string, FormPart> parts;
  size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  at += delimiter.size();
  for (;;) {
    // After a delimiter, "--" ends the body and CRLF starts another part; anything else is
    // malformed.
    if (body.substr(at, 2) == "--") return parts;  // closing delimiter
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const size_t headers_end = body.find("\r\n\r\n", at);
    if (headers_end == std::string_view::npos) return std::nullopt;
    const std::string_view headers = body.substr(at, headers_end - at);
    const size_t content_start = headers_end + 4;
    const size_t content_end = body.find(separator, content_start);
    if (content_end == std::string_view::npos) return std::nullopt;

    std::optional<std::string> name, filename;
    size_t line_start = 0;
    // Uses <= so the last header line, which has no CRLF after it, is still read; line_start then
    // passes the end.
    while (line_start <= headers.size()) {
      const size_t line_end = std::min(headers.find("\r\n", line_start), headers.size());
      const std::string_view line = headers.substr(line_start, line_end - line_start);
      if (lower(line).starts_with("content-disposition:")) {
        name = parameter(line, "name");
        filename = parameter(line, "filename");
      }
      line_start = line_end + 2;
    }
    if (!name) return std::nullopt;
    // A repeated name replaces the earlier part; a part without a filename gets an empty one.
    parts[*name] = {filename.value_or(""),
                    body.substr(content_start, content_end - content_start)};
    at = content_end + separator.size();
  }
}

}  // namespace lumora
