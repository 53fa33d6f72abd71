// SPDX-License-Identifier: MIT
// The built drvprobe program, run against small memory images in a
// temporary directory.  Every run must answer by its exit code alone, with
// nothing on standard output or standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const uint32_t first_megabyte = 0x100000;
const uint32_t with_high_memory = 0x110000;

// A memory image under construction: linear address 0 at byte 0.
class image_builder {
public:
    explicit image_builder(uint32_t size) : bytes_(size, 0) {}

    void set_vector(uint8_t vector, uint16_t segment, uint16_t offset) {
        const uint32_t at = 4u * vector;
        bytes_[at] = offset & 0xFF;
        bytes_[at + 1] = offset >> 8;
        bytes_[at + 2] = segment & 0xFF;
        bytes_[at + 3] = segment >> 8;
    }

    // Offsets wrap within the segment, as a real-mode handler's do.
    void place(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& data) {
        for (size_t k = 0; k < data.size(); ++k) {
            const uint16_t at = static_cast<uint16_t>(offset + k);
            bytes_[segment * 16u + at] = data[k];
        }
    }

    void cut_to(uint32_t size) { bytes_.resize(size); }

    void write(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes_.data()),
                  static_cast<std::streamsize>(bytes_.size()));
    }

private:
    std::vector<uint8_t> bytes_;
};

const std::vector<uint8_t> text_driver = {0xEB, 0x05, 0x90, 'Z', 'Q', 'W', 'X', 0xCF};
const std::vector<uint8_t> code_driver = {0x53, 0x1E, 0xBB, 0x34, 0x12, 0x8E,
                                          0xDB, 0x84, 0xE4, 0x74, 0x20, 0x90};

// The layout of the usual test image:
//   vector 60h -> 1234:0010, a kind-0 handler
//   vector 2Fh -> 2000:FFFE, a kind-1 handler that wraps within its segment
//   vector 61h -> FFFF:0010, a kind-0 handler at 100000h, above the first megabyte
//   vector 62h -> 0800:0000, a kind-1 handler whose last byte is at linear 800Ah
image_builder usual_image(uint32_t size) {
    image_builder image(size);
    image.set_vector(0x60, 0x1234, 0x0010);
    image.place(0x1234, 0x0010, text_driver);
    image.set_vector(0x2F, 0x2000, 0xFFFE);
    image.place(0x2000, 0xFFFE, code_driver);
    if (size > first_megabyte) {
        image.set_vector(0x61, 0xFFFF, 0x0010);
        image.place(0xFFFF, 0x0010, text_driver);
    }
    image.set_vector(0x62, 0x0800, 0x0000);
    image.place(0x0800, 0x0000, code_driver);
    return image;
}

struct run_result {
    int exit_code;
    std::string out;
    std::string err;
};

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DrvprobeRun : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/DrvprobeRun.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        chmod(dir_.c_str(), 0755);  // reachable by the unprivileged runs too
    }

    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    const std::string& directory() const { return dir_; }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    std::string write_image(const image_builder& image, const char* name = "memory.bin") {
        const std::string file = path(name);
        image.write(file);
        chmod(file.c_str(), 0644);
        return file;
    }

    // Runs drvprobe with these arguments; image_variable is the value of
    // DRVPROBE_IMAGE, or null to leave it unset.  Standard input is empty.
    run_result run(const std::vector<std::string>& arguments, const char* image_variable,
                   bool unprivileged = false) {
        std::vector<std::string> words;
        if (unprivileged) {
            words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        }
        words.push_back(DRVPROBE_PROGRAM);
        words.insert(words.end(), arguments.begin(), arguments.end());

        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string(*entry).rfind("DRVPROBE_IMAGE=", 0) != 0) {
                environment.push_back(*entry);
            }
        }
        if (image_variable != nullptr) {
            environment.push_back(std::string("DRVPROBE_IMAGE=") + image_variable);
        }
        return spawn(words, environment);
    }

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& text : texts) {
            list.push_back(&text[0]);
        }
        list.push_back(nullptr);
        return list;
    }

    run_result spawn(std::vector<std::string> words, std::vector<std::string> environment) {
        const std::string out_path = path("stdout.txt");
        const std::string err_path = path("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv = pointers(words);
        std::vector<char*> envp = pointers(environment);
        pid_t child = 0;
        const int failure =
            posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        run_result result{-1, "", ""};
        if (failure != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }
        int status = 0;
        waitpid(child, &status, 0);
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = read_whole(out_path);
        result.err = read_whole(err_path);
        return result;
    }

    std::string dir_;
};

// Checks one run: its exit code, and silence on both output streams.
void expect_silent_exit(const run_result& result, int exit_code) {
    EXPECT_EQ(result.exit_code, exit_code);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

struct image_case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
};

const image_case usual_image_cases[] = {
    {"text_driver_at_60h", {"0", "96"}, 0},
    {"code_driver_wrapping_at_2Fh", {"1", "47"}, 0},
    {"text_driver_above_first_megabyte", {"0", "97"}, 0},
    {"code_driver_at_62h", {"1", "98"}, 0},
    {"text_driver_probed_as_code", {"1", "96"}, 1},
    {"code_driver_probed_as_text", {"0", "47"}, 1},
    {"vector_without_driver", {"0", "255"}, 1},
    {"vector_0_points_at_vector_table", {"1", "0"}, 1},
    {"hex_prefix_probes_vector_0", {"0", "0x60"}, 1},
    {"blanks_sign_and_trailing_text", {" +0", "96abc"}, 0},
    {"kind_out_of_range", {"2", "96"}, 1},
    {"vector_wraps_to_60h_if_shortened", {"0", "352"}, 1},
    {"no_arguments", {}, 1},
    {"three_arguments", {"0", "96", "96"}, 1},
    // Characters beyond ASCII, in UTF-8: never a digit or white space, on
    // every host (Windows' narrow command line would fit them to "96").
    {"full_width_digits", {"0", "\xEF\xBC\x99\xEF\xBC\x96"}, 1},
    {"full_width_digit_ends_the_number", {"0", "9\xEF\xBC\x96"}, 1},
    {"full_width_kind", {"\xEF\xBC\x90", "96"}, 1},
    {"ideographic_space_before_the_number",
     {"0",
      "\xE3\x80\x80"
      "96"},
     1},
    {"arabic_indic_digits", {"0", "\xD9\xA9\xD9\xA6"}, 1},
};

class DrvprobeUsualImage : public DrvprobeRun, public testing::WithParamInterface<image_case> {};

TEST_P(DrvprobeUsualImage, AnswersByExitCodeAlone) {
    const std::string image = write_image(usual_image(with_high_memory));
    expect_silent_exit(run(GetParam().arguments, image.c_str()), GetParam().exit_code);
}

// Shows a case by its name in test output.
void PrintTo(const image_case& c, std::ostream* out) { *out << c.name; }

std::string case_name(const testing::TestParamInfo<image_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Runs, DrvprobeUsualImage, testing::ValuesIn(usual_image_cases), case_name);

TEST_F(DrvprobeRun, HandlerAboveAOneMegabyteImageIsUnreachable) {
    image_builder image = usual_image(with_high_memory);
    image.cut_to(first_megabyte);
    const std::string file = write_image(image);
    expect_silent_exit(run({"0", "97"}, file.c_str()), 1);
    expect_silent_exit(run({"0", "96"}, file.c_str()), 0);
}

// The kind-1 handler behind vector 62h ends at linear 800Ah.
TEST_F(DrvprobeRun, ImageEndingInsideTheSignatureGives1) {
    image_builder image = usual_image(with_high_memory);
    image.cut_to(0x800B);
    expect_silent_exit(run({"1", "98"}, write_image(image, "whole.bin").c_str()), 0);
    image.cut_to(0x800A);
    expect_silent_exit(run({"1", "98"}, write_image(image, "short.bin").c_str()), 1);
}

// Vector 60h is the four bytes at 180h; its handler lies at 12350h.
TEST_F(DrvprobeRun, VectorOrHandlerOutsideTheImageGives1) {
    image_builder image = usual_image(with_high_memory);
    image.cut_to(0x184);
    expect_silent_exit(run({"0", "96"}, write_image(image, "vectors.bin").c_str()), 1);
    image.cut_to(0x183);
    expect_silent_exit(run({"0", "96"}, write_image(image, "cut.bin").c_str()), 1);
}

// A vector past the end leads nowhere, not to 0000:0000: here the bytes at
// 0000:0003 would pass for a kind-0 signature, as vector 10h, which holds
// 0000:0000, shows.
TEST_F(DrvprobeRun, VectorPastTheEndLeadsNowhere) {
    image_builder image(0x100);
    image.place(0x0000, 0x0000, text_driver);
    expect_silent_exit(run({"0", "16"}, write_image(image).c_str()), 0);
    expect_silent_exit(run({"0", "255"}, write_image(image).c_str()), 1);
}

TEST_F(DrvprobeRun, EmptyImageGives1) {
    expect_silent_exit(run({"0", "96"}, write_image(image_builder(0)).c_str()), 1);
}

TEST_F(DrvprobeRun, ImageThatCannotBeReadGives1) {
    expect_silent_exit(run({"0", "96"}, nullptr), 1);
    expect_silent_exit(run({"0", "96"}, ""), 1);
    expect_silent_exit(run({"0", "96"}, path("missing.bin").c_str()), 1);
    expect_silent_exit(run({"0", "96"}, directory().c_str()), 1);
}

TEST_F(DrvprobeRun, ImageWithoutReadPermissionGives1) {
    const std::string readable = write_image(usual_image(with_high_memory), "readable.bin");
    if (geteuid() == 0 && run({"0", "96"}, readable.c_str(), true).exit_code != 0) {
        GTEST_SKIP() << "cannot run drvprobe as the unprivileged user 65534";
    }
    const std::string locked = write_image(usual_image(with_high_memory), "locked.bin");
    chmod(locked.c_str(), 0);
    expect_silent_exit(run({"0", "96"}, locked.c_str(), geteuid() == 0), 1);
}

}  // namespace
