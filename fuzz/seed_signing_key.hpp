#pragma once

// The public half of the key pair that signed the updater targets' seeds (made by
// fuzz/make_updater_seeds.sh, whose secret half was deleted right after signing): the Base64
// of the public-key file's text, as the program's configuration carries its own key.

#include <string_view>

namespace keyvane::fuzz {

inline constexpr std::string_view kSeedPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTRDRDZFQkI4OUYzREE0QQpSV1JLMnZPSnUyN05WTG"
    "pDMFhNd2Vqekh5Rjd4VzN5ZHlKelB6Rm1tOG1WMmd3djQ1MUs4WTlTbgo=";

}  // namespace keyvane::fuzz
