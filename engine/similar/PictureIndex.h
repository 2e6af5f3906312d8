#pragma once

#include <functional>
#include <memory>
#include <string>

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// The desktop-search queries of a similar-image scan, asked of one folder and answered as the
// search tool answers: the paths found, one per line, each followed by "\n".
class PictureIndex {
public:
    enum class Query {
        PhotosLibraries,  // folders whose content type is a Photos library
        Images,           // files whose type by extension is an image
    };
    using StopTest = std::function<bool()>;

    virtual ~PictureIndex() = default;
    // Answers on the calling thread; `isStopped` is polled between items.
    virtual std::string run(Query query, const std::string& folder, const StopTest& isStopped) = 0;

    // The index the scans ask; the folder walk unless one was set (tests set canned answers).
    static std::shared_ptr<PictureIndex> shared();
    static void setShared(std::shared_ptr<PictureIndex> index);

    // Runs the query on the calling thread, then `finish` with the whole answer on `thread`'s serial
    // queue under its mutex, exactly once.
    static void realTimeQuery(Query query, const std::string& folder,
                              const std::shared_ptr<threadloom::SerialGCDService>& thread,
                              std::function<void(const std::string& output)> finish,
                              const StopTest& isStopped);
};

}  // namespace kelvra
