#pragma once
// The Authenticode signature of a program file, as the system judges it (Windows: WinVerifyTrust).
// Linux has no such check: there every file is NotChecked.
#include <cstdint>
#include <string>

namespace corvane::platform {

struct SignatureCheck {
  enum class Verdict {
    NotChecked,  // no judgement could be had (no system check here, or it failed to run)
    Unsigned,    // no signature at all
    Valid,       // whole, and its signer trusted by the system
    Untrusted,   // whole, but the system cannot vouch for its signer here (unknown root,
                 // expired certificate, wrong usage)
    Broken,      // the file changed since it was signed, or the system refuses the signer
                 // (revoked, distrusted) or cannot read the signature
  };
  Verdict verdict = Verdict::NotChecked;
  std::string signer;  // the signing certificate's name, when one was read
  std::string detail;  // the system's code, for the support log ("0x80096010")
};

// Judges the signature of the program at `path`, which the caller holds open as `file` (a
// HANDLE on Windows), so that what is judged is what the caller then starts. Never goes to the
// network: revocation is not checked and nothing missing from the chain is fetched.
SignatureCheck check_signature(const std::string& path, std::intptr_t file);

}  // namespace corvane::platform
