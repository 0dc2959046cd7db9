#pragma once

#include "support/SuggestionReference.h"

#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

/*  An audio interface for the standalone app where there is none: a JACK server of its own on the
    dummy driver (a clock, no hardware), and a JACK client that plays stereo audio into whatever inputs
    it is connected to, once, when told to, and silence before and after.
*/
class JackLoopPlayer
{
public:
    JackLoopPlayer (std::vector<std::vector<float>> audio, double sampleRate, int blockSize);
    ~JackLoopPlayer();
    JackLoopPlayer (const JackLoopPlayer&) = delete;
    JackLoopPlayer& operator= (const JackLoopPlayer&) = delete;

    // The server's name, for JACK_DEFAULT_SERVER in the programs that should use it.
    const std::string& serverName() const noexcept { return serverName_; }
    bool isRunning() const noexcept { return client_ != nullptr; }
    const std::string& error() const noexcept { return error_; }

    // Connects our two outputs to these inputs once they exist (waits up to `timeoutMs`).
    bool connectTo (const std::string& left, const std::string& right, int timeoutMs);

    void play() noexcept { feed_.play(); }
    bool hasFinished() const noexcept { return feed_.hasFinished(); }

private:
    static int process (unsigned frames, void* self);

    std::vector<std::vector<float>> audio_;
    suggestion::LoopFeed feed_ { audio_ };
    std::string serverName_, error_;
    int serverPid_ = -1;
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] {};
};
