/*
 * Keeps one python child alive and talks to it over two pipes: a request is one line with reader,
 * image path and values file parted by tabs, the answer is header text closed by a line "end", and
 * the values come in the file. Read starts the child when there is none and calls Stop when a
 * write fails, the output ends or the time runs out, so that the next request meets a fresh
 * process. The free functions below compare the images that such reads give.
 */
#include "vrexReferenceProcess.h"

#include "vrexPythonTestSupport.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace vrex::testing
{
  ReferenceProcess::~ReferenceProcess()
  {
    Stop();
  }

  std::string ReferenceProcess::Script()
  {
    return VREX_REFERENCE_PROCESS_SCRIPT;
  }

  bool ReferenceProcess::Start()
  {
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0)
      return false;
    if (::pipe(fromChild) != 0)
    {
      ::close(toChild[0]);
      ::close(toChild[1]);
      return false;
    }
    const std::string script = Script();
    const pid_t child = ::fork();
    if (child < 0)
    {
      for (int fd : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
        ::close(fd);
      return false;
    }
    if (child == 0)
    {
      ::dup2(toChild[0], STDIN_FILENO);
      ::dup2(fromChild[1], STDOUT_FILENO);
      for (int fd : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
        ::close(fd);
      ::execl(SystemPython, SystemPython, "-u", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The members are set only after both pipes and the fork have succeeded, so m_Child >= 0 also
    // means that both descriptors are open.
    m_Child = child;
    m_ToChild = toChild[1];
    m_FromChild = fromChild[0];
    // Bytes left over from an earlier child would be taken for the start of this one's first
    // answer.
    m_Pending.clear();
    // A child that ends must not end this process with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }

  void ReferenceProcess::Stop()
  {
    // m_Child is the mark of a running child, so a second Stop, such as the destructor's after a
    // failed read, does nothing.
    if (m_Child < 0)
      return;
    ::close(m_ToChild);
    ::close(m_FromChild);
    ::kill(m_Child, SIGKILL);
    ::waitpid(m_Child, nullptr, 0);
    m_Child = -1;
    m_ToChild = m_FromChild = -1;
  }

  ReferenceImage ReferenceProcess::Read(const std::string& reader, const std::string& path, int timeoutSeconds)
  {
    ReferenceImage failed;
    failed.reader = reader;
    if (m_Child < 0 && !Start())
    {
      failed.error = "the reference process cannot be started";
      return failed;
    }
    static std::atomic<int> counter{ 0 };
    // The process id keeps programs that run side by side apart, the counter the requests within
    // one program.
    const std::string valuesFile =
      (std::filesystem::temp_directory_path() /
       ("vrex-reference-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".f64"))
        .string();
    const std::string request = reader + "\t" + path + "\t" + valuesFile + "\n";
    // write may take only a part of the request, so the loop goes on from where it stopped.
    for (std::size_t written = 0; written < request.size();)
    {
      const ssize_t count = ::write(m_ToChild, request.data() + written, request.size() - written);
      if (count < 0 && errno == EINTR)
        continue;
      if (count <= 0)
      {
        Stop();
        failed.error = "the reference process ended";
        return failed;
      }
      written += static_cast<std::size_t>(count);
    }
    // The answer ends with a line "end".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    std::string answer;
    for (;;)
    {
      const std::size_t end = m_Pending.find("end\n");
      if (end != std::string::npos && (end == 0 || m_Pending[end - 1] == '\n'))
      {
        answer = m_Pending.substr(0, end);
        // Takes away the answer and the four bytes of "end\n"; what was read beyond them stays for
        // the next call.
        m_Pending.erase(0, end + 4);
        break;
      }
      const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd fd = { m_FromChild, POLLIN, 0 };
      // With no time left poll is not called and ready is 0, the same value as when poll itself
      // runs out of time.
      const int ready = left > 0 ? ::poll(&fd, 1, static_cast<int>(left)) : 0;
      if (ready < 0 && errno == EINTR)
        continue;
      char buffer[4096];
      const ssize_t count = ready > 0 ? ::read(m_FromChild, buffer, sizeof(buffer)) : -1;
      if (count <= 0)
      {
        Stop();
        std::filesystem::remove(valuesFile);
        failed.error = ready == 0 ? reader + " did not answer within " + std::to_string(timeoutSeconds) + " s"
                                  : "the reference process ended";
        return failed;
      }
      m_Pending.append(buffer, static_cast<std::size_t>(count));
    }
    ReferenceImage image = ParseReferenceHandOver(answer, valuesFile);
    std::filesystem::remove(valuesFile);
    return image;
  }

  ReferenceProcess& SharedReferenceProcess()
  {
    static ReferenceProcess process;
    return process;
  }

  bool LacksFeature(const ReferenceImage& read)
  {
    // rfind from position 0 can match only at the start, so this asks whether the error begins
    // with the prefix.
    return !read.read && read.error.rfind("unsupported:", 0) == 0;
  }

  std::string ValueDifference(const ReferenceImage& a, const ReferenceImage& b, double tolerance)
  {
    // FirstDifference compares values exactly, so it gets copies without values and geometry and
    // judges only the read state, the size and the components.
    ReferenceImage x = a, y = b;
    for (ReferenceImage* image : { &x, &y })
    {
      image->spacing.clear();
      image->origin.clear();
      image->direction.clear();
      image->values.clear();
    }
    const std::string layout = FirstDifference(x, y);
    if (!layout.empty())
      return layout;
    if (a.values.size() != b.values.size())
      return "values: " + std::to_string(a.values.size()) + " against " + std::to_string(b.values.size());
    for (std::size_t i = 0; i < a.values.size(); ++i)
    {
      const double p = a.values[i], q = b.values[i];
      // The tolerance is relative above 1 and absolute below: with 1e-6, a q of 2000 allows 0.002
      // and a q of 0.1 allows 1e-6.
      if (p == q || (std::isnan(p) && std::isnan(q)) || std::abs(p - q) <= tolerance * std::max(1.0, std::abs(q)))
        continue;
      std::ostringstream difference;
      difference.precision(17);
      difference << "value " << i << ": " << p << " against " << q;
      return difference.str();
    }
    return {};
  }

  ReferenceImage GreyWhereChannelsAgree(ReferenceImage image, const ReferenceImage& other)
  {
    if (other.components != 1 || image.components != 3)
      return image;
    std::vector<double> grey;
    for (std::size_t i = 0; i + 2 < image.values.size(); i += 3)
    {
      // A single pixel with unequal channels leaves the whole image as it was. Without one, the
      // values 7 7 7 9 9 9 become 7 9.
      if (image.values[i] != image.values[i + 1] || image.values[i] != image.values[i + 2])
        return image;
      grey.push_back(image.values[i]);
    }
    image.values = grey;
    image.components = 1;
    return image;
  }
}
