// make_wxs --version X.Y.Z FOLDER: the WiX sources of trevanqo.dll's
// installers for this build's bitness, FOLDER/trevanqo-machine.wxs and
// FOLDER/trevanqo-user.wxs, which wixl (of msitools) turns into MSIs. Its registry rows are the registration's
// own (registration_rows.h, which DllRegisterServer writes), under
// HKLM\Software\Classes for a per-machine package and under
// HKCU\Software\Classes for a per-user one, which needs no administrator.
// The package holds the DLL, the README's Windows part as text and the
// script examples, named as the build's staging folder has them.
#include "component/type_library.h"
// After the system's headers: the Windows headers' macros would rewrite
// their declarations.
#include "automation/win32/com_bridge.h"
#include "automation/win32/registration_rows.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using trevanqo::com::RegistryRow;

std::string narrow(const std::wstring& text) { return trevanqo::com::utf8_of(text.c_str(), static_cast<int>(text.size())); }

std::string xml_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A fixed GUID of the package's own, from the library's: the same for
// every build of one bitness and scope, as an upgrade code must be.
std::string package_guid(int bits, bool per_user, int role) {
    trevanqo::automation::Guid guid = trevanqo::project_descriptor().library->guid;
    guid.data4[6] = static_cast<std::uint8_t>(0xA0 + (bits == 64 ? 2 : 0) + (per_user ? 1 : 0));
    guid.data4[7] = static_cast<std::uint8_t>(role);
    return guid.to_string();
}

// Writes the package of one scope into `output`.
bool write_package(const std::string& output, bool per_user, const std::string& version) {
    const int bits = sizeof(void*) == 8 ? 64 : 32;
    const auto& project = trevanqo::project_descriptor();

    // The DLL's path and folder as the installer knows them at install time.
    std::vector<RegistryRow> rows = trevanqo::com::class_rows(project, L"[#trevanqo.dll]");
    for (RegistryRow& row : trevanqo::com::type_library_rows(*project.library, L"[#trevanqo.dll]", L"[INSTALLDIR]",
                                                              bits == 64))
        rows.push_back(std::move(row));

    std::FILE* out = std::fopen(output.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "make_wxs: cannot write %s\n", output.c_str());
        return false;
    }
    const char* root = per_user ? "HKCU" : "HKLM";
    const char* win64 = bits == 64 ? "yes" : "no";
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    std::fprintf(out, "<!-- Written by make_wxs from the server's registration; do not edit. -->\n");
    std::fprintf(out, "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n");
    std::fprintf(out,
                 "  <Product Id=\"*\" Name=\"Trevanqo GPS receiver component (%d-bit, %s)\" Language=\"1033\" "
                 "Version=\"%s\" Manufacturer=\"Trevanqo\" UpgradeCode=\"%s\">\n",
                 bits, per_user ? "per user" : "per machine", version.c_str(), package_guid(bits, per_user, 1).c_str());
    std::fprintf(out,
                 "    <Package Description=\"Trevanqo GPS receiver component\" InstallerVersion=\"200\" "
                 "Compressed=\"yes\" InstallScope=\"%s\"/>\n",
                 per_user ? "perUser" : "perMachine");
    std::fprintf(out, "    <Media Id=\"1\" Cabinet=\"trevanqo.cab\" EmbedCab=\"yes\"/>\n");
    std::fprintf(out, "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n");
    std::fprintf(out, "      <Directory Id=\"%s\">\n",
                 per_user ? "LocalAppDataFolder" : (bits == 64 ? "ProgramFiles64Folder" : "ProgramFilesFolder"));
    std::fprintf(out, "        <Directory Id=\"INSTALLDIR\" Name=\"Trevanqo\">\n");
    std::fprintf(out, "          <Component Id=\"Server\" Guid=\"%s\" Win64=\"%s\">\n",
                 package_guid(bits, per_user, 2).c_str(), win64);
    std::fprintf(out, "            <File Id=\"trevanqo.dll\" Name=\"trevanqo.dll\" Source=\"trevanqo.dll\" KeyPath=\"yes\"/>\n");
    std::fprintf(out, "            <File Id=\"README\" Name=\"README-Windows.txt\" Source=\"README-Windows.txt\"/>\n");
    std::fprintf(out, "            <File Id=\"example.vbs\" Name=\"example.vbs\" Source=\"example.vbs\"/>\n");
    std::fprintf(out, "            <File Id=\"example.js\" Name=\"example.js\" Source=\"example.js\"/>\n");
    for (const RegistryRow& row : rows) {
        std::fprintf(out, "            <RegistryValue Root=\"%s\" Key=\"Software\\Classes\\%s\"%s%s%s Value=\"%s\" Type=\"string\"/>\n",
                     root, xml_text(narrow(row.key)).c_str(), row.name.empty() ? "" : " Name=\"",
                     row.name.empty() ? "" : xml_text(narrow(row.name)).c_str(), row.name.empty() ? "" : "\"",
                     xml_text(narrow(row.value)).c_str());
    }
    std::fprintf(out, "          </Component>\n        </Directory>\n      </Directory>\n    </Directory>\n");
    std::fprintf(out, "    <Feature Id=\"Complete\" Level=\"1\"><ComponentRef Id=\"Server\"/></Feature>\n");
    std::fprintf(out, "  </Product>\n</Wix>\n");
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "--version") != 0) {
        std::fprintf(stderr, "usage: make_wxs --version X.Y.Z FOLDER\n");
        return 2;
    }
    const std::string folder = argv[3];
    const bool written = write_package(folder + "/trevanqo-machine.wxs", false, argv[2]) &&
                         write_package(folder + "/trevanqo-user.wxs", true, argv[2]);
    return written ? 0 : 1;
}
