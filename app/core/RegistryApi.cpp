/*
 * Supplies the default ANSI decoding, reading registry string data as Windows-1252.
 */
#include "app/core/RegistryApi.h"

#include "app/core/TextEncoding.h"

namespace tapirel {

std::string RegistryApi::AnsiToUtf8(std::string_view ansi) const { return Windows1252ToUtf8(ansi); }

}  // namespace tapirel
