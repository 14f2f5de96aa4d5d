// ReceiverDiagnostics: what the receiver made of each sentence, for the
// tools that host Trevanqo.GPS through CreateObject and explain a stream
// (monitor, serve). The GPS object answers its IID in QueryInterface.
//
// It is no part of the automation surface: it is in no type information,
// IDispatch does not reach it and it is not marshalable. A host that has
// it holds a reference to the GPS object, as through any interface of it.
#pragma once

#include "../automation/requires_cxx20.h"

#include <functional>

#include "../automation/guid.h"
#include "../automation/ref.h"

namespace trevanqo {

// Declared here and defined in receiver/frm_gps.h, which a tool that uses
// them includes: a program that does not stays clear of the receiver's
// headers, which are not installed.
namespace receiver {
struct DecodeStatistics;
struct SentenceOutcome;
using SentenceObserver = std::function<void(const SentenceOutcome&)>;
}  // namespace receiver

class ReceiverDiagnostics : public automation::Unknown {
public:
    static constexpr automation::Guid iid{
        0x3C9E0F52, 0x7B14, 0x4E86, {0x9A, 0x2D, 0x51, 0xC8, 0x0B, 0x6E, 0xD4, 0x17}};

    // The receiver's counts since it was created.
    virtual const receiver::DecodeStatistics& statistics() = 0;
    // Called once for every sentence handed on, after its decode and its
    // events, until replaced or the GPS object goes; empty = none.
    virtual void set_sentence_observer(receiver::SentenceObserver observer) = 0;

protected:
    ~ReceiverDiagnostics() = default;
};

}  // namespace trevanqo
