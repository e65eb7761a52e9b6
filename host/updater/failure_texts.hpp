#pragma once

// The words for each typed failure of the update formats, as the page sees them.

#include <string>

#include "updater/base64.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/zip_archive.hpp"

namespace keyvane::updater {

std::string text_of(const Base64Failure& failure);
std::string text_of(const VersionFailure& failure);
std::string text_of(const TimestampFailure& failure);
std::string text_of(MinisignFailure failure);
std::string text_of(const UpdateSignatureFailure& failure);
std::string text_of(const ManifestFailure& failure);
std::string text_of(const ZipFailure& failure);

}  // namespace keyvane::updater
