// The current user's registry: key paths ("SoftWare\Maker\Title") holding named values of three types,
// kept in one small file under the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
//
// Key paths and value names match without case (ASCII); "\" and "/" both separate key components. Every
// change rewrites the store whole or not at all. The store is read again for every call, so several
// programs (and a test that points XDG_CONFIG_HOME elsewhere) see each other's values at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::reg {

enum class Type : uint8_t { Dword = 1, Binary = 2, String = 3 };

// Results of the store's operations.
constexpr int32_t kOk = 0;
constexpr int32_t kNoKey = 1;       // the key path does not exist
constexpr int32_t kNoValue = 2;     // the key exists but holds no such value
constexpr int32_t kTooSmall = 3;    // the value is larger than the buffer (its size is reported)
constexpr int32_t kWriteFailed = 4; // the store could not be written
constexpr int32_t kBadName = 5;     // an empty key path

// The store file of this user.
std::string StorePath();

bool KeyExists(std::string_view path);
// Creates the key (and its parents); kOk when it exists afterwards.
int32_t CreateKey(std::string_view path);
// Stores a value, creating the key when missing.
int32_t SetValue(std::string_view path, std::string_view name, Type type, const void* data, uint32_t size);
// Reads a value: with buf null only *size (and *type) are filled; otherwise the bytes are copied when *size
// is large enough (kTooSmall and the needed size when not). type may be null.
int32_t QueryValue(std::string_view path, std::string_view name, Type* type, void* buf, uint32_t* size);
int32_t DeleteValue(std::string_view path, std::string_view name);
// Deletes the key with its values and subkeys.
int32_t DeleteKey(std::string_view path);

} // namespace plat::reg
