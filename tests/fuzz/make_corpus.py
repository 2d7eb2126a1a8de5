#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into tests/fuzz/corpus/<target>/.

Each seed is a small script in its target's input format (described at the top
of the target's source), named after what it exercises. Run it again after
changing a format; the seeds are committed, so the test run needs no Python.
"""

import pathlib
import shutil
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def gbk(text):
    return text.encode("gbk")


def text8(data):
    """A text with a one-byte length."""
    assert len(data) < 256
    return bytes([len(data)]) + data


def text16(data):
    """A text with a two-byte length, low byte first."""
    return struct.pack("<H", len(data)) + data


def write(target, seeds):
    folder = CORPUS / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def radix_text():
    def seed(text, source, target):
        # A radix r is the byte r + 1 (the byte % 40 - 1).
        return bytes([source + 1, target + 1]) + text

    write("fuzz_radix_text", {
        "hex_to_decimal": seed(b"ff", 16, 10),
        "full_width_hex": seed(gbk("ＦＦ"), 16, 10),
        "hex_to_bits": seed(b"E9", 16, 2),
        "bits_to_hex": seed(b"0000000000000001", 2, 16),
        "radix_36": seed(b"zz", 36, 8),
        "same_radix_keeps_zeros": seed(b"0ff", 16, 16),
        "empty_is_zero": seed(b"", 16, 2),
        "invalid_digit": seed(b"1 2", 16, 10),
        "double_byte_character": seed(gbk("十六"), 36, 10),
        "radix_out_of_range": seed(b"12", 1, 37),
        "beyond_2_to_53": seed(b"20000000000001", 16, 10),
        "beyond_64_bits": seed(b"F" * 20, 16, 10),
    })


def hex_frame():
    def seed(text, low_byte_first=False):
        return bytes([1 if low_byte_first else 0]) + text

    write("fuzz_hex_frame", {
        "modbus_request": seed(b"01 03 10 00 00 25"),
        "low_byte_first": seed(b"E9 03 10 00 00 25", True),
        "mixed_spaces_and_case": seed(b"e9031000" + gbk("\u3000") + b"0025"),
        "not_a_hex_pair": seed(b"G9 03"),
        "odd_length": seed(b"E9 03 10 00 00 2"),
        "full_width_digits": seed(gbk("Ｅ９ ０３")),
        "lead_byte_takes_the_space": seed(b"1\xB023"),
        "letters": seed(b"xyz"),
        "empty": seed(b""),
    })


def radix_tip():
    write("fuzz_radix_tip", {
        "three_bytes": b"01 FF 1A",
        "spaces_around": b"  0A  ",
        "across_a_line_break": b"01 03\r\n10",
        "two_spaces": b"01  03",
        "long_word": b"FFFFFFFF",
        "nine_digits": b"123456789",
        "no_hex_number": b"G1 0x1F",
        "lower_case": b"ff",
        "ideographic_spaces": gbk("\u30000A\u3000") + b" " + gbk("ｆｆ"),
        "line_breaks_only": b"\r\n\r\n",
        "lead_byte_before_cr_lf": b"\xB0\r\n01",
        "chinese_text": gbk("收到 数据 12"),
    })


def receive_decoder():
    HEX, TEXT, NEITHER, BOTH = range(4)

    def burst(data, cuts=0):
        assert 1 <= len(data) <= 32
        return bytes([0, len(data) - 1]) + data + struct.pack("<I", cuts)

    def display(mode):
        return bytes([6, mode])

    tick = bytes([4])
    wrap = bytes([5])
    sender_writes = bytes([0x84])

    def interval(index):  # 50, 500, 0, -5, 1, INT_MAX, INT_MIN, -1
        return bytes([7, index])

    write("fuzz_receive_decoder", {
        "hex_bytes": burst(b"\x01\x03\x10\x0A", 0b101),
        "text_gbk_pair": display(TEXT) + burst(b"A" + gbk("啊") + b"B", 0b10),
        "text_ascii_between_lead_and_trail": display(TEXT) + burst(b"\xB0\x41\xA1"),
        "text_cr_lf": display(TEXT) + burst(b"A\r\nB\r\x00\n", 0b1010),
        "lead_byte_across_displays": display(TEXT) + burst(b"\xB0") + display(HEX) + burst(b"\x41\xC4")
        + display(NEITHER) + burst(b"\xC4") + display(TEXT) + burst(b"\xA1"),
        "both_displays": display(BOTH) + burst(b"\xB0\xA1\x00"),
        "wrap_burst_pause_burst": wrap + burst(b"\x01\x02") + tick + sender_writes + burst(b"\x03\x04", 1),
        "wrap_interval_changes": wrap + burst(b"\x01") + interval(1) + burst(b"\x02") + interval(2) + tick
        + burst(b"\x03") + interval(3) + burst(b"\x04"),
        "wrap_unticked_during_pause": wrap + burst(b"\x01") + wrap + tick + burst(b"\x02") + wrap + burst(b"\x03"),
    })


def log_store():
    class Script:
        """Keeps the store's size so that positions take one byte or two."""

        def __init__(self):
            self.data = bytearray()
            self.size = 0

        def position(self, pos, limit):
            # As FuzzInput::Below(limit): nothing for one choice, else one byte or two.
            if limit > 1:
                self.data += bytes([pos]) if limit <= 256 else struct.pack("<H", pos)

        def insert(self, pos, text, style=0):
            self.data.append(0)
            self.position(pos, self.size + 1)
            self.data.append(style)
            self.data += text8(text)
            self.size += len(text.replace(b"\r\n", b"\n").replace(b"\r", b"\n"))
            return self

        def erase(self, pos, length):
            self.data.append(3)
            self.position(pos + 1, self.size + 3)
            self.data += struct.pack("b", length)
            self.size -= max(0, min(pos + length, self.size) - max(pos, 0))
            return self

        def set_style(self, pos, length, style):
            self.data.append(4)
            self.position(pos + 1, self.size + 3)
            self.data += struct.pack("b", length) + bytes([style])
            return self

        def soft_break(self, pos):
            self.data.append(5)
            self.position(pos, self.size + 1)
            return self

        def replace_breaks(self, pos, length, breaks):
            self.data.append(6)
            self.position(pos, self.size + 1)
            self.data += bytes([length, len(breaks)] + [b - pos - 1 for b in breaks])
            return self

        def long_insert(self, pos, pattern, length_byte, style=0):
            self.data.append(7)
            self.position(pos, self.size + 1)
            self.data += bytes([style, length_byte]) + text8(pattern)
            length = 512 + 32 * length_byte
            self.size += (length + len(pattern) - 1) // len(pattern) * len(pattern)
            return self

        def freeze(self, pos):
            self.data.append(0xE8)
            self.position(pos, self.size + 1)
            return self

        def thaw(self, pos, length_byte):
            self.data.append(0xE0)
            self.position(pos, self.size + 1)
            self.data.append(length_byte)
            return self

        def clear(self):
            self.data.append(0xF7)
            self.size = 0
            return self

    def script():
        return Script()

    write("fuzz_log_store", {
        "appends_in_styles": bytes(script().insert(0, b"01 03 ", 1).insert(6, b"\r\n", 0).insert(7, b"10 ", 1).data),
        "gbk_and_line_breaks": bytes(script().insert(0, gbk("发送") + b"\xB0\r\n" + gbk("收到") + b"\n").insert(3, b"AB")
                                     .data),
        "erase_and_style": bytes(script().insert(0, b"aaaa bbbb cccc\ndddd", 2).set_style(3, 6, 3).erase(4, 3)
                                 .erase(-1, 3).data),
        "soft_breaks_move": bytes(script().insert(0, b"aaaa bbbb cccc").soft_break(5).soft_break(10).insert(7, b"XY")
                                  .erase(0, 2).erase(0, 3).data),
        "replace_soft_breaks": bytes(script().insert(0, b"x" * 200).soft_break(50).soft_break(150)
                                     .replace_breaks(40, 100, [60, 99, 120]).data),
        "across_chunks": bytes(script().long_insert(0, gbk("啊") + b"0", 120).insert(4000, b"\xB0\n\xB0\xA1", 2)
                               .erase(4090, 20).soft_break(4100).data),
        # 4200 bytes spill into two chunks of 2100; the break lands on the split.
        "soft_break_where_a_chunk_splits": bytes(script().long_insert(0, b"x", 109).soft_break(1900)
                                                 .insert(10, b"y" * 200).data),
        "clear_and_again": bytes(script().insert(0, b"abc\r\n").clear().insert(0, b"\xFF\xFF\n").data),
        # Two chunks and a bit: the first is frozen, edited into, frozen
        # again and thawed by a range.
        "freeze_edit_thaw": bytes(script().long_insert(0, gbk("啊") + b"ab \n", 250).insert(8514, b"tail")
                                  .freeze(0).insert(100, b"X\r\n").freeze(0).soft_break(3000).erase(50, 20)
                                  .freeze(10).thaw(0, 100).data),
    })


def settings_store():
    def seed(file, section, key, value, no_file=False):
        return bytes([1 if no_file else 0]) + text16(file) + text8(gbk(section)) + text8(gbk(key)) + text16(gbk(value))

    written = gbk("[自动换行]\r\n间隔毫秒=50\r\n[端口]\r\ncom=3\r\n波特率=5\r\n")
    by_hand = b"\xEF\xBB\xBF; edited by hand\n[MoKuai]\n  " + gbk("毫秒") + b" = 4 \n\n" + gbk("[端口]\n类型=\"  x \"")
    write("fuzz_settings_store", {
        "first_start": seed(b"", "自动换行", "间隔毫秒", "50", no_file=True),
        "rewrite_a_key": seed(written, "端口", "com", "29"),
        "new_key_in_a_section": seed(written, "自动换行", "地址起", "0"),
        "new_section": seed(written, "MoKuai", "路数", "2"),
        "file_edited_by_hand": seed(by_hand, "mokuai", "毫秒", "3"),
        "value_with_blanks_and_quotes": seed(by_hand, "端口", "类型", " \"x\" "),
        "empty_value": seed(written, "自动换行", "间隔毫秒", ""),
        "value_with_a_line_break": seed(written, "端口", "com", "1\r\n[x]"),
        "long_value": seed(b"", "MoKuai", "地址终", "9" * 10300),
    })


def network_address():
    write("fuzz_network_address", {
        "rfc2217_name": b"rfc2217://box.lan:3001",
        "tcp_ipv4": b"tcp://192.168.1.7:4001",
        "ipv6_loopback": b"rfc2217://[::1]:2000",
        "ipv6_with_ipv4": b"TCP://[::ffff:10.0.0.1]:80",
        "port_too_high": b"tcp://box:65536",
        "family_word": b"tcp://ipv6:80",
    })


def answer_pairing():
    def poll_a(address, bank=0, high_first=0, wait=200):
        return bytes([0, address, bank | high_first << 1, wait - 1])

    def poll_b(address, wait=200):
        return bytes([1, address, wait - 1])

    def read(data, after=5):
        return bytes([3, after]) + text8(data)

    def answer(registers, change=0, value=0, after=8):
        return bytes([4, after, registers, change, value])

    def expire(after=300):
        return bytes([5]) + struct.pack("<H", after)

    write("fuzz_answer_pairing", {
        "good_answer": poll_a(1) + answer(37) + expire(),
        "good_answer_high_first": poll_a(7) + answer(4, value=1) + expire(),
        "second_bank": poll_a(0, bank=1) + answer(2) + expire(),
        "crc_error": poll_a(1) + answer(3, change=1, value=4) + expire(),
        "short": poll_a(1) + answer(3, change=2) + expire(),
        "long": poll_a(1) + answer(3, change=3, value=9) + expire(),
        "exception": poll_a(1) + answer(0, change=4, value=2) + expire(),
        "wrong_address": poll_a(1) + answer(2, change=5) + expire(),
        "timeout": poll_a(5) + expire(),
        "late_answer": poll_a(1) + poll_a(2) + answer(2) + answer(2) + expire(),
        "after_the_wait": poll_a(1, wait=20) + answer(2, after=50) + expire(),
        "split_reads": poll_a(3) + read(b"\x03\x03") + read(b"\x02\x00") + read(b"\x01\x00\x00") + expire(),
        "module_b": poll_b(9) + read(b"\x09\x11\x22") + expire(),
        "not_a_poll": poll_a(1) + bytes([2]) + text8(b"\xAB\xCD") + bytes([199]) + answer(2) + expire(),
        "endless_answer": poll_a(1) + read(b"\x01" * 200) + read(b"\x01" * 200) + expire(),
    })


def plot_lines():
    def read(data, at=255):
        return bytes([0, at]) + text8(data)

    def long_read(data, at=255):
        return bytes([1, at]) + text16(data)

    def repeated(data, times_byte):
        return bytes([2]) + text8(data) + bytes([times_byte])

    def interrupt():
        return bytes([3])

    def later(ms):
        return bytes([4, ms])

    many = b",".join(b"s%d:%d" % (i, i) for i in range(70)) + b"\n"
    write("fuzz_plot_lines", {
        "labelled": read(b"temp:23.5,hum:41\r\n"),
        "blanks_around_the_mark": read(b"temp: 23.5 hum = 41\n"),
        "bare": read(b"12 -3 0.5\n", at=4),
        "mixed": read(b"t:1 5 x=2 6;7\tword 8\n"),
        "gbk_names": read(gbk("温度:23.5,湿度=41\n")),
        "cr_lf_across_reads": read(b"1\r", at=1) + read(b"\n2\r\n3\r", at=0) + read(b"4\n"),
        "bad_numbers": read(b"nan inf 1e400 -1e-400 0x10 1e 5\n"),
        "long_line": repeated(b"1 " * 120, 255) + repeated(b"1 " * 120, 30) + read(b"\n3\n"),
        "many_series": long_read(many, at=3) + read(b"s0:1 new:2\n"),
        "interrupted": read(b"1 2") + interrupt() + read(b"3\n4\n"),
        "span_passes": read(b"1\n2\n") + later(60) + read(b"3\n") + later(200) + read(b"4 5\n"),
        "binary_noise": read(bytes(range(256))[:255], at=100),
    })


def answer_rules():
    HEX, TEXT, REGEX = 0, 1, 2

    def rule(match, reply=b"AA", form=HEX, disabled=False, text_reply=False, crc=0, times=0, delay=0):
        switches = int(disabled) | form << 1 | int(text_reply) << 3 | crc << 4
        return bytes([switches, times, delay]) + text8(match) + text8(reply)

    def seed(rules, stream, stored=b"", cuts=b""):
        return text8(stored) + bytes([len(rules)]) + b"".join(rules) + text16(stream) + cuts

    poll = bytes.fromhex("010300000002C40B")
    write("fuzz_answer_rules", {
        "stored_rule": seed([], b"", stored=b"1|HEX|01 03 ?? ??|HEX|01 03 02 00 0A|0|0|2"),
        "stored_with_escapes": seed([], b"", stored=gbk("0|文本|a\\|b\\\\|文本|c\\||0|3|0")),
        "stored_malformed": seed([], b"", stored=b"1|HEX|01|HEX|02|0|0"),
        "hex_wildcards": seed([rule(b"01 03 ?? ?? 00 02", b"01 03 04 00 01 00 02", crc=2)], b"\xFF" + poll + poll,
                              cuts=bytes([2, 5, 0])),
        "overlapping": seed([rule(b"AA AA", times=2)], b"\xAA" * 7, cuts=bytes([0, 2])),
        "text_with_escapes": seed([rule(b"OK\\r\\n", b"ACK\\r\\n", form=TEXT, text_reply=True)], b"xOK\r\nOK\r\n"),
        "chinese_text": seed([rule(gbk("温度"), form=TEXT, delay=30)], gbk("当前温度：温度")),
        "expression": seed([rule(b"T=\\d+\\r\\n", form=REGEX)], b"T=25\r\nT=\r\nT=7\r\n", cuts=bytes([3])),
        "expression_class": seed([rule(gbk("a[^中]b"), form=REGEX)], gbk("a中b a文b axb")),
        "hostile_expression": seed([rule(b"(a*)*b", form=REGEX)], b"a" * 300 + b"b"),
        "many_rules": seed([rule(b"01", b"11"), rule(b"02 ??", b"22"), rule(b"x" * 70, form=TEXT),
                            rule(b"(01|02)+03", form=REGEX), rule(b"01", disabled=True), rule(b"0", b"0G"),
                            rule(b"??", times=3), rule(b"[", form=REGEX)],
                           b"\x01\x02\x03" * 30 + b"x" * 150),
    })


def transfer():
    X, X1K, Y, RX_CRC, RX_SUM, RY, RAW = range(7)

    def start(kind, size_byte):
        return bytes([kind, size_byte])

    def answer(which):  # ACK, NAK, C, CAN
        return bytes([2, which])

    ACK, NAK, C, CAN = (answer(i) for i in range(4))

    def wait(ms):
        return bytes([1]) + struct.pack("<H", ms)

    def block(number, long=False, checksum=False, damaged=False, info=False):
        return bytes([3, number, long | checksum << 1 | damaged << 2 | info << 3])

    EOT = bytes([4])

    def opened(yes=True):
        return bytes([5, 1 if yes else 2])

    cancel = bytes([5, 0])

    write("fuzz_transfer", {
        "xmodem_send": start(X, 8) + C + ACK * 4,
        "xmodem_1k_send_with_naks": start(X1K, 60) + C + NAK + ACK + NAK * 3 + ACK * 3,
        "ymodem_send": start(Y, 30) + C + ACK + C + ACK + ACK + C + ACK,
        "send_timeouts": start(X, 4) + C + wait(15000) * 3 + ACK,
        "send_peer_cancels": start(Y, 40) + C + CAN + CAN,
        "xmodem_receive": start(RX_CRC, 4) + block(1) + EOT + EOT,
        "xmodem_receive_checksums": start(RX_SUM, 4) + block(1, checksum=True) + block(2, checksum=True) + EOT + EOT,
        "receive_damaged_then_good": start(RX_CRC, 4) + block(1, damaged=True) + wait(200) + block(1) + EOT + EOT,
        "ymodem_receive": start(RY, 4) + block(0, info=True) + block(1, long=True) + EOT + EOT + bytes([3, 0, 0]),
        "ymodem_receive_open_later": start(RY, 6) + block(0, info=True) + opened() + block(0, info=True)
        + block(1) + EOT + EOT,
        "receive_out_of_sync": start(RX_CRC, 4) + block(1) + block(5),
        "receiver_never_answered": start(RY, 4) + wait(3000) * 20,
        "raw_paced": start(RAW, 9) + wait(5) * 40,
        "cancel_mid_way": start(X1K, 90) + C + ACK + cancel,
        "noise": start(RX_CRC, 4) + bytes([0]) + text8(b"\x01\x01\xfe" + b"x" * 40) + wait(1000),
    })


if __name__ == "__main__":
    radix_text()
    hex_frame()
    radix_tip()
    receive_decoder()
    log_store()
    settings_store()
    network_address()
    answer_pairing()
    plot_lines()
    answer_rules()
    transfer()
