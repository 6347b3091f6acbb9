// A Linux packet socket that takes the IPv4 packets of one interface, network header first, for
// the raw socket of the Windows Sockets layer. The packets are drained from a memory-mapped ring
// shared with the kernel (TPACKET_V3), where the kernel offers one, so that a read costs no
// system call while packets are waiting; otherwise each read is one recvfrom on a socket with a
// large receive buffer. The socket follows its interface by name: while the interface is down
// or gone, reads wait, and when an interface of that name is up again (the same one, or one
// created anew) they go on with its packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace win::packet {

// How the packets are read.
enum class Draining {
    Ring,     // the memory-mapped ring; falls back to Copying when the kernel refuses it
    Copying,  // one recvfrom per packet
};

// The size of the buffer in which waiting packets are kept. With the ring it is all resident
// while the socket is open.
inline constexpr std::size_t kBufferBytes = std::size_t{2} << 20;

struct ReadResult {
    enum Status {
        Packet,     // a whole packet was copied
        Cut,        // the packet was longer than the buffer; its start was copied
        Cancelled,  // Cancel was called
        Failed,     // the socket reported an error (error holds errno)
    };
    Status status = Failed;
    std::size_t copied = 0;
    std::uint32_t source = 0;  // the IPv4 source address in network byte order, 0 if too short
    int error = 0;
};

class PacketSocket {
public:
    // Opens a socket that receives nothing yet. Null, with *error set to errno, when the system
    // refuses (EPERM without CAP_NET_RAW, EMFILE, ENOMEM, ...).
    static std::unique_ptr<PacketSocket> Open(Draining draining, int* error);

    ~PacketSocket();
    PacketSocket(const PacketSocket&) = delete;
    PacketSocket& operator=(const PacketSocket&) = delete;

    // Starts taking the IPv4 packets of the interface with that index, and later of whatever
    // interface has its name; with skipOutgoing the copies of the packets the interface sends
    // are left out (meant for loopback, where every packet is also seen arriving). Returns 0 or
    // errno.
    int Capture(int interfaceIndex, bool skipOutgoing);
    // Stops taking packets; those already waiting can still be read. Returns 0 or errno.
    int StopCapture();

    // Blocks until a packet is waiting and copies it, or until Cancel; waits on while the
    // interface is down or gone. Safe to call from several threads at once; each packet goes
    // to one caller.
    ReadResult Read(void* buffer, std::size_t size);

    // Makes every Read blocked now, and every later one, return Cancelled. Any thread.
    void Cancel();

    // Cancels, and lets go of the system's socket and the ring: at once when no Read is under
    // way, else as soon as the last Read under way has returned. Afterwards every Read returns
    // Cancelled and Capture and StopCapture give EBADF. Any thread; the object itself may live
    // on (the Windows Sockets layer keeps closed sockets' records where readers cached them).
    void Close();

    // How this socket ended up being drained.
    Draining draining() const { return m_ring != nullptr ? Draining::Ring : Draining::Copying; }

    // Packets handed to readers, and packets the kernel dropped for want of room, so far.
    std::uint64_t Delivered();
    std::uint64_t Dropped();

private:
    PacketSocket(int fd, int wakeFd);
    bool SetUpRing();
    int Bind(int interfaceIndex);
    // Read's work, with the mutex held (it lets go of it while it waits).
    ReadResult ReadHeld(std::unique_lock<std::mutex>& lock, void* buffer, std::size_t size);
    // The next packet that is waiting, or none.
    ReadResult TakeFromRing(void* buffer, std::size_t size, bool& none);
    ReadResult TakeCopying(void* buffer, std::size_t size, bool& none);
    // Waits for packets, for Cancel, or for the timeout (-1 for none). Sets linkLost when the
    // kernel reports the interface down or gone.
    bool WaitForPackets(int timeoutMs, ReadResult& failure, bool& linkLost);
    // Looks for the interface by name while it is lost: binds to it anew when it was
    // re-created, and ends the loss once it is up.
    void FollowLink();
    // Unmaps the ring and closes both descriptors, keeping the drop count; called once, with
    // the mutex held (or from the destructor).
    void Release();
    // Adds what the kernel counted as dropped since the last look to m_dropped.
    void CollectDrops();

    const int m_fd;
    const int m_wakeFd;  // an eventfd that is written once, by Cancel

    // The ring: blocks of kBlockBytes that the kernel fills in turn and hands over whole.
    unsigned char* m_ring = nullptr;
    std::size_t m_ringBytes = 0;
    unsigned m_blockCount = 0;

    std::mutex m_mutex;  // guards everything below, and the reading of the ring
    bool m_cancelled = false;
    bool m_closing = false;  // Close was called; the last Read under way releases
    bool m_released = false;
    int m_reading = 0;  // Reads under way
    // The interface Capture took, by name and by its present index; lost while it is down or
    // gone.
    std::string m_interfaceName;
    int m_interfaceIndex = 0;
    bool m_linkLost = false;
    unsigned m_block = 0;              // the block the next packet comes from
    unsigned char* m_frame = nullptr;  // the next packet in that block, once it is handed over
    std::uint32_t m_framesLeft = 0;    // packets of that block not read yet
    std::uint64_t m_delivered = 0;
    std::uint64_t m_dropped = 0;
};

}  // namespace win::packet
