/*
 * Maps file extensions, MIME types and paths to type identifiers arranged in a conformance graph,
 * and gives each identifier a description and an icon name. The constructor turns the static row
 * table into Type records plus extension and MIME lookup maps, then precomputes for each type a
 * breadth-first list of itself and its ancestors, which tree and conformsTo read.
 * identifierForPath and identifierForFile decide first from whether the item is a link or a
 * folder, then from its extension, and only then fall back to reading the content through
 * libmagic. The libmagic handles sit in a small pool shared by all threads under magicMutex_; the
 * other lookups read only the tables built at construction.
 */
#include "platform/foundation/ContentTypes.h"

#include <magic.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <initializer_list>
#include <unordered_set>

namespace platform::foundation {

namespace {

// One table entry; lists are empty for abstract types, which are found only through conformance or
// as fallbacks.
struct Row {
    const char* identifier;
    // Order matters: the first parent's ancestors come earlier in the breadth-first tree than the
    // later parents'.
    std::initializer_list<const char*> parents;
    const char* description;
    const char* iconName;
    // Written lowercase and without the dot, since lookups lowercase the extension they are given.
    std::initializer_list<const char*> extensions;
    // Written lowercase and without parameters, since identifierForMimeType lowercases and cuts at
    // ';' before looking up.
    std::initializer_list<const char*> mimeTypes;
};

// Parents are listed nearest first; tree() walks them breadth first.
const std::initializer_list<Row> kRows = {
    // Roots and abstract types.
    {"public.item", {}, "Item", "text-x-generic", {}, {}},
    {"public.content", {}, "Content", "text-x-generic", {}, {}},
    {"public.data", {"public.item"}, "Document", "text-x-generic", {}, {"application/octet-stream"}},
    {"public.directory", {"public.item"}, "Folder", "folder", {}, {"inode/directory"}},
    {"public.folder", {"public.directory"}, "Folder", "folder", {}, {}},
    {"public.symlink", {"public.item"}, "Alias", "inode-symlink", {}, {"inode/symlink"}},
    {"public.composite-content", {"public.content"}, "Document", "x-office-document", {}, {}},
    {"public.document", {"public.content"}, "Document", "x-office-document", {}, {}},
    {"public.text", {"public.data", "public.content"}, "Text", "text-x-generic", {}, {}},
    {"public.plain-text", {"public.text"}, "Plain text document", "text-x-generic", {"txt", "text", "log", "md", "ini", "cfg", "conf"}, {"text/plain"}},
    {"public.source-code", {"public.plain-text"}, "Source code", "text-x-script", {}, {}},
    {"public.c-source", {"public.source-code"}, "C source", "text-x-csrc", {"c", "h"}, {"text/x-c"}},
    {"public.c-plus-plus-source", {"public.source-code"}, "C++ source", "text-x-c++src", {"cpp", "cc", "cxx", "hpp", "hh"}, {"text/x-c++"}},
    {"public.script", {"public.source-code"}, "Script", "text-x-script", {}, {}},
    {"public.shell-script", {"public.script"}, "Shell script", "text-x-script", {"sh", "bash", "zsh"}, {"text/x-shellscript"}},
    {"public.python-script", {"public.script"}, "Python script", "text-x-script", {"py"}, {"text/x-script.python", "text/x-python"}},
    {"public.html", {"public.text"}, "HTML document", "text-html", {"html", "htm"}, {"text/html"}},
    {"public.xml", {"public.text"}, "XML document", "text-xml", {"xml"}, {"text/xml", "application/xml"}},
    {"public.json", {"public.text"}, "JSON document", "text-x-generic", {"json"}, {"application/json"}},
    {"public.comma-separated-values-text", {"public.text"}, "CSV document", "x-office-spreadsheet", {"csv"}, {"text/csv"}},
    {"com.apple.property-list", {"public.data"}, "Property list", "text-xml", {"plist"}, {}},
    {"public.log", {"public.plain-text"}, "Log file", "text-x-generic", {}, {}},

    // Documents: every identifier here has "document" in its tree.
    {"com.adobe.pdf", {"public.data", "public.composite-content", "public.document"}, "PDF document", "application-pdf", {"pdf"}, {"application/pdf"}},
    {"public.rtf", {"public.text", "public.document"}, "Rich text document", "x-office-document", {"rtf"}, {"text/rtf", "application/rtf"}},
    {"com.microsoft.word.doc", {"public.data", "public.composite-content", "public.document"}, "Word document", "x-office-document", {"doc"}, {"application/msword"}},
    {"org.openxmlformats.wordprocessingml.document", {"public.data", "public.composite-content", "public.document"}, "Word document", "x-office-document", {"docx"}, {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
    {"com.microsoft.excel.xls", {"public.data", "public.composite-content", "public.document"}, "Excel spreadsheet document", "x-office-spreadsheet", {"xls"}, {"application/vnd.ms-excel"}},
    {"org.openxmlformats.spreadsheetml.sheet", {"public.data", "public.composite-content", "public.document"}, "Excel spreadsheet document", "x-office-spreadsheet", {"xlsx"}, {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}},
    {"com.microsoft.powerpoint.ppt", {"public.data", "public.composite-content", "public.document"}, "PowerPoint presentation document", "x-office-presentation", {"ppt"}, {"application/vnd.ms-powerpoint"}},
    {"org.openxmlformats.presentationml.presentation", {"public.data", "public.composite-content", "public.document"}, "PowerPoint presentation document", "x-office-presentation", {"pptx"}, {"application/vnd.openxmlformats-officedocument.presentationml.presentation"}},
    {"org.oasis-open.opendocument.text", {"public.data", "public.composite-content", "public.document"}, "OpenDocument text document", "x-office-document", {"odt"}, {"application/vnd.oasis.opendocument.text"}},
    {"org.oasis-open.opendocument.spreadsheet", {"public.data", "public.composite-content", "public.document"}, "OpenDocument spreadsheet document", "x-office-spreadsheet", {"ods"}, {"application/vnd.oasis.opendocument.spreadsheet"}},
    {"org.oasis-open.opendocument.presentation", {"public.data", "public.composite-content", "public.document"}, "OpenDocument presentation document", "x-office-presentation", {"odp"}, {"application/vnd.oasis.opendocument.presentation"}},
    {"org.idpf.epub-container", {"public.data", "public.composite-content", "public.document"}, "EPUB document", "x-office-document", {"epub"}, {"application/epub+zip"}},

    // Pictures: conform to "public.image".
    {"public.image", {"public.data", "public.content"}, "Image", "image-x-generic", {}, {}},
    {"public.jpeg", {"public.image"}, "JPEG image", "image-x-generic", {"jpg", "jpeg", "jpe"}, {"image/jpeg"}},
    {"public.png", {"public.image"}, "PNG image", "image-x-generic", {"png"}, {"image/png"}},
    {"com.compuserve.gif", {"public.image"}, "GIF image", "image-x-generic", {"gif"}, {"image/gif"}},
    {"public.tiff", {"public.image"}, "TIFF image", "image-x-generic", {"tif", "tiff"}, {"image/tiff"}},
    {"com.microsoft.bmp", {"public.image"}, "Windows bitmap image", "image-x-generic", {"bmp"}, {"image/bmp", "image/x-ms-bmp"}},
    {"org.webmproject.webp", {"public.image"}, "WebP image", "image-x-generic", {"webp"}, {"image/webp"}},
    {"public.heic", {"public.image"}, "HEIC image", "image-x-generic", {"heic", "heif"}, {"image/heic", "image/heif"}},
    {"public.svg-image", {"public.image", "public.xml"}, "SVG image", "image-x-generic", {"svg"}, {"image/svg+xml"}},
    {"com.microsoft.ico", {"public.image"}, "Windows icon image", "image-x-generic", {"ico"}, {"image/vnd.microsoft.icon", "image/x-icon"}},
    {"com.apple.icns", {"public.image"}, "Apple icon image", "image-x-generic", {"icns"}, {"image/x-icns"}},
    {"public.camera-raw-image", {"public.image"}, "Raw image", "image-x-generic", {"cr2", "nef", "arw", "dng", "raf", "orf"}, {}},
    {"com.adobe.photoshop-image", {"public.image"}, "Photoshop image", "image-x-generic", {"psd"}, {"image/vnd.adobe.photoshop"}},

    // Movies and audio.
    {"public.audiovisual-content", {"public.data", "public.content"}, "Media", "video-x-generic", {}, {}},
    {"public.movie", {"public.audiovisual-content"}, "Movie", "video-x-generic", {}, {}},
    {"public.mpeg-4", {"public.movie"}, "MPEG-4 movie", "video-x-generic", {"mp4", "m4v"}, {"video/mp4"}},
    {"com.apple.quicktime-movie", {"public.movie"}, "QuickTime movie", "video-x-generic", {"mov", "qt"}, {"video/quicktime"}},
    {"public.avi", {"public.movie"}, "AVI movie", "video-x-generic", {"avi"}, {"video/x-msvideo"}},
    {"public.mpeg", {"public.movie"}, "MPEG movie", "video-x-generic", {"mpg", "mpeg", "m2v"}, {"video/mpeg"}},
    {"org.matroska.mkv", {"public.movie"}, "Matroska movie", "video-x-generic", {"mkv"}, {"video/x-matroska"}},
    {"org.webmproject.webm", {"public.movie"}, "WebM movie", "video-x-generic", {"webm"}, {"video/webm"}},
    {"com.microsoft.windows-media-wmv", {"public.movie"}, "Windows Media movie", "video-x-generic", {"wmv"}, {"video/x-ms-wmv"}},
    {"com.adobe.flash.video", {"public.movie"}, "Flash movie", "video-x-generic", {"flv"}, {"video/x-flv"}},
    {"public.3gpp", {"public.movie"}, "3GPP movie", "video-x-generic", {"3gp"}, {"video/3gpp"}},
    {"public.mpeg-2-transport-stream", {"public.movie"}, "MPEG-2 transport stream", "video-x-generic", {"ts", "mts", "m2ts"}, {"video/mp2t"}},
    {"public.audio", {"public.audiovisual-content"}, "Audio", "audio-x-generic", {}, {}},
    {"public.mp3", {"public.audio"}, "MP3 audio", "audio-x-generic", {"mp3"}, {"audio/mpeg"}},
    {"public.mpeg-4-audio", {"public.audio"}, "MPEG-4 audio", "audio-x-generic", {"m4a", "m4b", "aac"}, {"audio/mp4", "audio/x-m4a", "audio/aac"}},
    {"com.microsoft.waveform-audio", {"public.audio"}, "Waveform audio", "audio-x-generic", {"wav", "wave"}, {"audio/x-wav", "audio/wav"}},
    {"public.aiff-audio", {"public.audio"}, "AIFF audio", "audio-x-generic", {"aif", "aiff"}, {"audio/x-aiff"}},
    {"org.xiph.flac", {"public.audio"}, "FLAC audio", "audio-x-generic", {"flac"}, {"audio/flac", "audio/x-flac"}},
    {"org.xiph.ogg-audio", {"public.audio"}, "Ogg audio", "audio-x-generic", {"ogg", "oga", "opus"}, {"audio/ogg"}},
    {"com.microsoft.windows-media-wma", {"public.audio"}, "Windows Media audio", "audio-x-generic", {"wma"}, {"audio/x-ms-wma"}},
    {"public.midi-audio", {"public.audio"}, "MIDI audio", "audio-x-generic", {"mid", "midi"}, {"audio/midi"}},

    // Archives: conform to "public.archive".
    {"public.archive", {"public.data"}, "Archive", "package-x-generic", {}, {}},
    {"public.zip-archive", {"public.archive"}, "ZIP archive", "package-x-generic", {"zip"}, {"application/zip"}},
    {"org.gnu.gnu-zip-archive", {"public.archive"}, "gzip compressed archive", "package-x-generic", {"gz", "tgz"}, {"application/gzip", "application/x-gzip"}},
    {"public.tar-archive", {"public.archive"}, "tar archive", "package-x-generic", {"tar"}, {"application/x-tar"}},
    {"public.bzip2-archive", {"public.archive"}, "bzip2 compressed archive", "package-x-generic", {"bz2", "tbz", "tbz2"}, {"application/x-bzip2"}},
    {"org.tukaani.xz-archive", {"public.archive"}, "xz compressed archive", "package-x-generic", {"xz", "txz"}, {"application/x-xz"}},
    {"org.7-zip.7-zip-archive", {"public.archive"}, "7-Zip archive", "package-x-generic", {"7z"}, {"application/x-7z-compressed"}},
    {"com.rarlab.rar-archive", {"public.archive"}, "RAR archive", "package-x-generic", {"rar"}, {"application/x-rar", "application/vnd.rar"}},
    {"org.facebook.zstandard-archive", {"public.archive"}, "Zstandard compressed archive", "package-x-generic", {"zst"}, {"application/zstd"}},
    {"org.debian.deb-archive", {"public.archive"}, "Debian package", "package-x-generic", {"deb"}, {"application/vnd.debian.binary-package"}},
    {"com.redhat.rpm-archive", {"public.archive"}, "RPM package", "package-x-generic", {"rpm"}, {"application/x-rpm"}},
    {"com.sun.java-archive", {"public.archive"}, "Java archive", "package-x-generic", {"jar"}, {"application/java-archive"}},
    {"com.apple.xar-archive", {"public.archive"}, "Installer package", "package-x-generic", {"pkg", "xar"}, {"application/x-xar"}},

    // Disk images: "-image", never pictures.
    {"public.disk-image", {"public.data"}, "Disk image", "media-optical", {"img", "dmg"}, {}},
    {"com.apple.disk-image-udif", {"public.disk-image"}, "Disk image", "media-optical", {}, {}},
    {"public.iso-image", {"public.disk-image"}, "ISO disk image", "media-optical", {"iso"}, {"application/x-iso9660-image"}},
    {"com.microsoft.disk-image-vhd", {"public.disk-image"}, "Virtual hard disk image", "media-optical", {"vhd", "vhdx"}, {}},
    {"org.qemu.disk-image-qcow2", {"public.disk-image"}, "QEMU disk image", "media-optical", {"qcow2"}, {}},

    // Executables and libraries.
    {"public.executable", {"public.data"}, "Executable", "application-x-executable", {}, {}},
    {"public.unix-executable", {"public.executable"}, "Unix executable", "application-x-executable", {"bin", "run"}, {"application/x-executable", "application/x-pie-executable", "application/x-sharedlib"}},
    {"com.microsoft.windows-executable", {"public.executable"}, "Windows executable", "application-x-executable", {"exe", "msi"}, {"application/x-dosexec"}},
    {"public.app-image", {"public.executable"}, "AppImage application", "application-x-executable", {"appimage"}, {}},
    {"public.database", {"public.data"}, "Database", "text-x-generic", {"db", "sqlite", "sqlite3"}, {"application/vnd.sqlite3", "application/x-sqlite3"}},
    {"public.font", {"public.data", "public.content"}, "Font", "font-x-generic", {"ttf", "otf", "woff", "woff2"}, {"font/ttf", "font/otf", "font/sfnt"}},

    // Bundles and packages (folders that the user sees as one item).
    {"com.apple.package", {"public.directory"}, "Package", "package-x-generic", {}, {}},
    {"com.apple.bundle", {"public.directory"}, "Bundle", "package-x-generic", {}, {}},
    {"com.apple.application", {"public.data"}, "Application", "application-x-executable", {}, {}},
    {"com.apple.application-bundle", {"com.apple.application", "com.apple.bundle", "com.apple.package"}, "Application", "application-x-executable", {"app"}, {}},
    {"com.apple.framework", {"com.apple.bundle"}, "Framework", "package-x-generic", {"framework"}, {}},
    {"com.apple.plugin", {"com.apple.bundle", "com.apple.package"}, "Plug-in", "package-x-generic", {"plugin", "bundle", "component", "qlgenerator", "saver", "xpc", "appex", "kext"}, {}},
    {"com.apple.systempreference.prefpane", {"com.apple.bundle", "com.apple.package"}, "Preference pane", "preferences-system", {"prefpane"}, {}},
    {"com.apple.metadata-importer", {"com.apple.bundle", "com.apple.package"}, "Metadata importer", "package-x-generic", {"mdimporter"}, {}},
    {"com.apple.photos.library", {"com.apple.package"}, "Photos library", "folder-pictures", {"photoslibrary", "photolibrary"}, {}},
    {"com.apple.rtfd", {"com.apple.package", "public.composite-content", "public.document"}, "Rich text document with attachments", "x-office-document", {"rtfd"}, {}},
    {"com.apple.disk-image-sparsebundle", {"com.apple.package", "public.disk-image"}, "Disk image bundle", "media-optical", {"sparsebundle"}, {}},
    {"com.apple.xcode.project", {"com.apple.package"}, "Xcode project", "package-x-generic", {"xcodeproj", "xcworkspace", "playground"}, {}},
};

// Extensions of folders that the user sees as one item.
const std::unordered_set<std::string_view> kPackageExtensions = {
    "app",          "bundle",     "framework", "plugin",      "photoslibrary", "photolibrary", "prefpane",
    "mdimporter",   "kext",       "xpc",       "appex",       "qlgenerator",   "saver",        "component",
    "rtfd",         "sparsebundle", "xcodeproj", "xcworkspace", "playground",  "wdgt",         "pkg",
    "mpkg",         "imovielibrary", "fcpbundle", "musiclibrary", "aplibrary", "migratedphotolibrary",
};

// Each byte goes through unsigned char so tolower gets a value it accepts even for bytes above
// 127; the mapping follows the current C locale, one byte at a time.
std::string lowerCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

// A function-local static is built once, on first use, with thread-safe initialisation, and
// destroyed at exit, which closes the pooled magic handles.
const ContentTypes& ContentTypes::shared() {
    static const ContentTypes instance;
    return instance;
}

// Two passes are needed: buildTree looks up parents in types_, so every row must be inserted
// before any tree is built; building trees inside the first loop would miss parents that appear
// later in the table.
ContentTypes::ContentTypes() {
    for (const Row& row : kRows) {
        Type type;
        type.identifier = row.identifier;
        for (const char* parent : row.parents) type.parents.emplace_back(parent);
        type.description = row.description;
        type.iconName = row.iconName;
        // Each extension and MIME type of a row points at the row's identifier; the Type itself
        // keeps only identifier, parents, description and icon.
        for (const char* extension : row.extensions) byExtension_.emplace(extension, row.identifier);
        for (const char* mime : row.mimeTypes) byMimeType_.emplace(mime, row.identifier);
        types_.emplace(type.identifier, std::move(type));
    }
    // Every table type ends up with a tree that starts with the type itself, so tree() finds it
    // non-empty and conformsTo can scan it.
    for (auto& [identifier, type] : types_) type.tree = buildTree(identifier);
}

ContentTypes::~ContentTypes() {
    // Closes the handles that sit in the pool at that point.
    for (void* handle : magicPool_) magic_close(static_cast<magic_t>(handle));
}

// Case-insensitive and without the dot: "App" and "app" both match.
bool ContentTypes::isPackageExtension(std::string_view extension) {
    return kPackageExtensions.count(lowerCase(extension)) > 0;
}

std::string ContentTypes::extensionOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // No dot, a leading dot or a trailing dot gives no extension: ".bashrc" and "notes." give "",
    // and "a.b/c" gives "" because only the last path component is looked at.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return lowerCase(name.substr(dot + 1));
}

std::string ContentTypes::identifierForExtension(std::string_view extension) const {
    // Unknown extensions give "", which identifierForFile treats as no match.
    const auto found = byExtension_.find(lowerCase(extension));
    return found == byExtension_.end() ? std::string() : found->second;
}

std::string ContentTypes::identifierForMimeType(std::string_view mimeType) const {
    // Parameters are cut and case folded before the lookup: "Text/HTML; charset=utf-8" becomes
    // "text/html" and so "public.html".
    const std::string mime = lowerCase(mimeType.substr(0, mimeType.find(';')));
    if (const auto found = byMimeType_.find(mime); found != byMimeType_.end()) return found->second;
    // A MIME type the table does not name still says which family it belongs to.
    const std::string family = mime.substr(0, mime.find('/'));
    if (family == "image") return "public.image";
    if (family == "video") return "public.movie";
    if (family == "audio") return "public.audio";
    if (family == "text") return "public.plain-text";
    if (family == "font") return "public.font";
    // Checked after the families, so "application/x-compressed-tar" gives "public.archive" while
    // "text/x-archive-list" gives "public.plain-text".
    if (mime.find("compressed") != std::string::npos || mime.find("archive") != std::string::npos) {
        return "public.archive";
    }
    return {};
}

std::string ContentTypes::identifierForPath(const std::string& path) const {
    struct stat status {};
    // lstat reports a link as a link rather than its target; when the item cannot be examined (for
    // example it does not exist) it is judged as a plain file, by name and, if sniffing is on, by
    // content.
    if (::lstat(path.c_str(), &status) != 0) return identifierForFile(path, false, false);
    return identifierForFile(path, S_ISDIR(status.st_mode), S_ISLNK(status.st_mode));
}

std::string ContentTypes::identifierForFile(const std::string& path, bool isDirectory, bool isSymlink,
                                            bool sniffContent) const {
    // A link is classified before its name is looked at, so "x.pdf" as a link gives
    // "public.symlink".
    if (isSymlink) return "public.symlink";
    const std::string extension = extensionOf(path);
    // An extension may name both a folder type and a file type ("pkg"): the item's kind decides.
    std::string identifier = extension.empty() ? std::string() : identifierForExtension(extension);
    // Computed once for both branches: a folder keeps an identifier only when it is a folder type,
    // a file only when it is not.
    const bool isFolderType = !identifier.empty() && conformsTo(identifier, "public.directory");
    if (isDirectory) {
        // A folder named "Installer.pkg" maps to the xar archive type, which is no folder type, so
        // it becomes "com.apple.package"; "X.app" maps to the application bundle, which conforms
        // to "public.directory" through "com.apple.bundle", and is returned as it is.
        if (!extension.empty() && isPackageExtension(extension)) {
            return isFolderType ? identifier : "com.apple.package";
        }
        // A folder without a package extension is a plain folder even when its name has a known
        // file extension, such as "notes.txt/".
        return "public.folder";
    }
    // A file named "X.app" matches a folder type, so the extension is ignored and the content
    // decides.
    if (!identifier.empty() && !isFolderType) return identifier;
    // Without sniffing the file is not opened and an unmatched file is plain data.
    if (!sniffContent) return "public.data";
    std::string sniffed = sniff(path);
    // An empty sniff result (libmagic unavailable or a MIME type with no mapping) also falls back
    // to plain data.
    return sniffed.empty() ? "public.data" : sniffed;
}

// At most kMagicHandles handles exist; a caller waits until one is in the pool, there is room to
// open another, or opening has failed.
std::string ContentTypes::sniff(const std::string& path) const {
    magic_t handle = nullptr;
    {
        std::unique_lock lock(magicMutex_);
        magicReturned_.wait(lock, [this] {
            return magicFailed_ || !magicPool_.empty() || magicHandles_ < kMagicHandles;
        });
        if (magicFailed_) return {};
        if (!magicPool_.empty()) {
            handle = static_cast<magic_t>(magicPool_.back());
            magicPool_.pop_back();
        } else {
            // The slot is counted under the lock before the slow open outside it, so callers
            // opening at the same time cannot exceed the limit.
            ++magicHandles_;
        }
    }
    if (handle == nullptr) {
        // MAGIC_MIME_TYPE makes magic_file give only the type, such as "text/plain", without a
        // charset; a null database path loads libmagic's default database.
        handle = magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR);
        if (handle != nullptr && magic_load(handle, nullptr) != 0) {
            magic_close(handle);
            handle = nullptr;
        }
        // A failed open or load latches magicFailed_ for the life of the instance and wakes every
        // waiter, so they and all later calls return "" at once instead of waiting.
        if (handle == nullptr) {
            std::lock_guard lock(magicMutex_);
            magicFailed_ = true;
            magicReturned_.notify_all();
            return {};
        }
    }
    // The handle was taken out of the pool, so only this thread uses it while magic_file runs
    // outside the lock.
    const char* mime = magic_file(handle, path.c_str());
    // The text libmagic returns belongs to the handle, so it is turned into an identifier before
    // the handle goes back to the pool, where another thread could reuse it.
    std::string identifier = mime == nullptr ? std::string() : identifierForMimeType(mime);
    {
        std::lock_guard lock(magicMutex_);
        magicPool_.push_back(handle);
    }
    // Notified after the lock is released; one waiter wakes to take the returned handle.
    magicReturned_.notify_one();
    return identifier;
}

std::vector<std::string> ContentTypes::tree(const std::string& identifier) const {
    // Table types use the tree built in the constructor; any other identifier, including "", gets
    // a fresh tree holding just itself.
    if (const auto found = types_.find(identifier); found != types_.end() && !found->second.tree.empty()) {
        return found->second.tree;
    }
    return buildTree(identifier);
}

// Breadth first over the parent lists: "public.plain-text" gives plain-text, text, data, content,
// item, with "public.item" reached twice but kept once.
std::vector<std::string> ContentTypes::buildTree(const std::string& identifier) const {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    std::deque<std::string> pending{identifier};
    while (!pending.empty()) {
        std::string current = std::move(pending.front());
        pending.pop_front();
        // The seen set drops identifiers reached twice and also stops cycles in the table from
        // looping.
        if (!seen.insert(current).second) continue;
        result.push_back(current);
        // A parent missing from the table is still listed, but adds no ancestors of its own.
        if (const auto found = types_.find(current); found != types_.end()) {
            for (const std::string& parent : found->second.parents) pending.push_back(parent);
        }
    }
    return result;
}

std::vector<std::string> ContentTypes::treeForPath(const std::string& path) const {
    // identifierForPath may read the file's content, depending on identifierForFile's sniffing
    // default.
    return tree(identifierForPath(path));
}

bool ContentTypes::conformsTo(const std::string& identifier, const std::string& parent) const {
    // An identifier conforms to itself even when the table does not know it.
    if (identifier == parent) return true;
    const auto found = types_.find(identifier);
    if (found == types_.end()) return false;
    // A scan of the precomputed tree, so no graph walk happens per call; an unknown identifier
    // conforms to nothing but itself.
    const std::vector<std::string>& all = found->second.tree;
    return std::find(all.begin(), all.end(), parent) != all.end();
}

std::string ContentTypes::description(const std::string& identifier) const {
    const auto found = types_.find(identifier);
    // Unknown identifiers, including "", read as "Document".
    return found == types_.end() ? std::string("Document") : found->second.description;
}

std::string ContentTypes::iconName(const std::string& identifier) const {
    const auto found = types_.find(identifier);
    // Unknown identifiers, including "", get the generic text icon.
    return found == types_.end() ? std::string("text-x-generic") : found->second.iconName;
}

}  // namespace platform::foundation
