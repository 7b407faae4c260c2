#!/usr/bin/env python3
"""A Motion-JPEG camera on 127.0.0.1, as a phone app serves one.

    mjpeg_server.py --video FILE.avi [--port N] [--fps N]

Serves the JPEG frames of a Motion-JPEG AVI file, looped, as
multipart/x-mixed-replace at /video.mjpg. Prints the stream's URL as its first
line once it accepts clients; SIGTERM stops it.
"""
import argparse
import glob
import http.server
import os
import signal
import subprocess
import sys
import tempfile
import time

BOUNDARY = b"earsightframe"


def read_frames(video):
    # The AVI's frames are JPEG pictures already: take them out as they are.
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={video}", "!", "avidemux", "!",
                        "multifilesink", f"location={folder}/%05d.jpg"], check=True)
        frames = []
        for name in sorted(glob.glob(os.path.join(folder, "*.jpg"))):
            with open(name, "rb") as f:
                frames.append(f.read())
    if not frames:
        sys.exit(f"no frames in {video}")
    return frames


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--video", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--fps", type=float, default=10)
    args = parser.parse_args()
    frames = read_frames(args.video)
    interval = 1.0 / args.fps

    class Stream(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path != "/video.mjpg":
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "multipart/x-mixed-replace; boundary=" + BOUNDARY.decode())
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            due = time.monotonic()
            index = 0
            try:
                while True:
                    frame = frames[index % len(frames)]
                    self.wfile.write(b"--" + BOUNDARY + b"\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                     str(len(frame)).encode() + b"\r\n\r\n" + frame + b"\r\n")
                    self.wfile.flush()
                    index += 1
                    due += interval
                    time.sleep(max(0.0, due - time.monotonic()))
            except (BrokenPipeError, ConnectionResetError):
                pass

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Stream)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    print(f"http://127.0.0.1:{server.server_address[1]}/video.mjpg", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
