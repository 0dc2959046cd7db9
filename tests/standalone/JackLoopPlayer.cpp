#include "JackLoopPlayer.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

JackLoopPlayer::JackLoopPlayer (std::vector<std::vector<float>> audio, double sampleRate, int blockSize)
    : audio_ (std::move (audio)),
      serverName_ ("veerline-test-" + std::to_string (getpid()))
{
    // No device to reserve and no real-time rights in a test; "-d dummy" keeps time without hardware.
    std::vector<std::string> args { "jackd", "--no-realtime", "--name", serverName_, "-d", "dummy",
                                    "-r", std::to_string ((int) sampleRate), "-p", std::to_string (blockSize),
                                    "-C", "2", "-P", "2" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto spawned = posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
    {
        error_ = "cannot start jackd (Debian's jackd2)";
        return;
    }
    serverPid_ = pid;

    // libjack reports each refused try while the server is still starting.
    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});
    for (int tries = 0; tries < 100 && client_ == nullptr; ++tries)
    {
        jack_status_t status {};
        client_ = jack_client_open ("veerline-loop", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                    serverName_.c_str());
        if (client_ == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    if (client_ == nullptr)
    {
        error_ = "jackd did not start within 10 s";
        return;
    }
    ports_[0] = jack_port_register (client_, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports_[1] = jack_port_register (client_, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client_, process, this);
    if (ports_[0] == nullptr || ports_[1] == nullptr || jack_activate (client_) != 0)
        error_ = "cannot set up the JACK client";
}

JackLoopPlayer::~JackLoopPlayer()
{
    if (client_ != nullptr)
    {
        jack_deactivate (client_);
        jack_client_close (client_);
    }
    if (serverPid_ > 0)
    {
        kill (serverPid_, SIGTERM);
        waitpid (serverPid_, nullptr, 0);
    }
}

bool JackLoopPlayer::connectTo (const std::string& left, const std::string& right, int timeoutMs)
{
    if (client_ == nullptr)
        return false;
    for (int waited = 0; waited < timeoutMs; waited += 100)
    {
        if (jack_port_by_name (client_, left.c_str()) != nullptr && jack_port_by_name (client_, right.c_str()) != nullptr)
            return jack_connect (client_, jack_port_name (ports_[0]), left.c_str()) == 0
                && jack_connect (client_, jack_port_name (ports_[1]), right.c_str()) == 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return false;
}

int JackLoopPlayer::process (unsigned frames, void* self)
{
    auto& p = *static_cast<JackLoopPlayer*> (self);
    p.feed_.fill (static_cast<float*> (jack_port_get_buffer (p.ports_[0], frames)),
                  static_cast<float*> (jack_port_get_buffer (p.ports_[1], frames)), frames);
    return 0;
}
