#include <windows.h>
// After windows.h, which they need.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/signature.hpp"
#include "platform/system_library.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

namespace {

using Verdict = SignatureCheck::Verdict;

std::string hex_code(LONG code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// `why` is the thread's error right after the call: it tells an unsigned file from one whose
// signature could not be read, which both answer TRUST_E_NOSIGNATURE.
Verdict verdict_of(LONG result, DWORD why) {
  switch (static_cast<HRESULT>(result)) {
    case ERROR_SUCCESS:
      return Verdict::Valid;
    case TRUST_E_NOSIGNATURE:
      return why == static_cast<DWORD>(TRUST_E_NOSIGNATURE) ||
                     why == static_cast<DWORD>(TRUST_E_SUBJECT_FORM_UNKNOWN) ||
                     why == static_cast<DWORD>(TRUST_E_PROVIDER_UNKNOWN)
                 ? Verdict::Unsigned
                 : Verdict::Broken;
    // The system could not judge at all.
    case TRUST_E_PROVIDER_UNKNOWN:
    case TRUST_E_ACTION_UNKNOWN:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
    case TRUST_E_SYSTEM_ERROR:
      return Verdict::NotChecked;
    // The signature is whole; only its signer is not vouched for on this machine.
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_UNTRUSTEDCA:
    case CERT_E_CHAINING:
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING:
    case CERT_E_WRONG_USAGE:
    case CERT_E_PURPOSE:
      return Verdict::Untrusted;
    // A changed file (TRUST_E_BAD_DIGEST), a forged certificate, a revoked or distrusted signer,
    // a signature that cannot be read, and anything the system did not explain otherwise.
    default:
      return Verdict::Broken;
  }
}

}  // namespace

SignatureCheck check_signature(const std::string& path, std::intptr_t file) {
  const SystemLibrary wintrust(L"wintrust.dll");
  const SystemLibrary crypt32(L"crypt32.dll");
  const auto verify = wintrust.function<decltype(WinVerifyTrust)>("WinVerifyTrust");
  const auto provider_of =
      wintrust.function<decltype(WTHelperProvDataFromStateData)>("WTHelperProvDataFromStateData");
  const auto signer_of =
      wintrust.function<decltype(WTHelperGetProvSignerFromChain)>("WTHelperGetProvSignerFromChain");
  const auto name_of = crypt32.function<decltype(CertGetNameStringW)>("CertGetNameStringW");
  if (!verify || !provider_of || !signer_of || !name_of)
    return {Verdict::NotChecked, "", system_error_text(last_error_code())};

  const std::wstring wpath = widen(path);
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = wpath.c_str();
  file_info.hFile = reinterpret_cast<HANDLE>(file);
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // Nothing from the network: a revocation list or a missing certificate fetched now would hold
  // the player's click on a server's answer, and could only say "unknown" when offline anyway.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const HWND no_user = static_cast<HWND>(INVALID_HANDLE_VALUE);

  SetLastError(ERROR_SUCCESS);
  const LONG result = verify(no_user, &action, &data);
  SignatureCheck check{verdict_of(result, GetLastError()), "", hex_code(result)};
  if (CRYPT_PROVIDER_DATA* provider = provider_of(data.hWVTStateData)) {
    const CRYPT_PROVIDER_SGNR* signer = signer_of(provider, 0, FALSE, 0);
    if (signer && signer->csCertChain > 0 && signer->pasCertChain &&
        signer->pasCertChain[0].pCert) {
      const PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
      const DWORD size =
          name_of(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
      std::vector<wchar_t> name(size > 0 ? size : 1);
      const DWORD got = name_of(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(),
                                static_cast<DWORD>(name.size()));
      // Both counts include the closing NUL.
      if (got > 1) check.signer = narrow(std::wstring_view(name.data(), got - 1));
    }
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  verify(no_user, &action, &data);
  return check;
}

}  // namespace corvane::platform
