// Conversions between the three encodings of the layer: UTF-8 (paths, most values), the
// current language's code page (resources, messages, profile values) and UTF-16 (the wide
// system calls). Each returns the units written, terminator included, or 0 on failure (logged
// with the source). A destination too small for the whole text fails; after any failure the
// destination holds the empty string.
#pragma once
#include <cstdint>

#include "os/locale/locale.h"

// The current language's code page (1252 while no language is set).
uint32_t OsConvertCodePage();

// Language code page -> UTF-16; the system gets the whole capacity.
int32_t CopyUnicodeFromString(char16_t* a_wszDst, uint32_t a_u32Size, const char* a_szSrc);
// UTF-16 -> language code page; the system gets the whole capacity.
int32_t CopyStringFromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc);
// UTF-16 -> language code page; the system gets capacity - 1.
int32_t CopyMultibyteFromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc);
// Language code page -> UTF-16; the capacity is in bytes, the system gets capacity / 2.
int32_t CopyUnicodeFromMultibyte(char16_t* a_wszDst, uint32_t a_u32SizeInBytes, const char* a_szSrc);
// CopyStringFromUtf8 and CopyUtf8FromUnicode (UTF-8 <-> UTF-16) live with the
// locale service, which offers them as members too.
// Language code page -> UTF-8 through a shared wide buffer of 8192 characters.
int32_t CopyUtf8FromAnsi(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);
// UTF-8 -> language code page through a shared wide buffer of 8192 characters.
int32_t CopyAnsiFromUtf8(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);
// The number of UTF-16 units of the text, without the terminator.
int32_t Utf8WideLength(const char* a_szSrc);
