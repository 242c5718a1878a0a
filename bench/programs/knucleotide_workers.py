# k-nucleotide in worker processes: a DNA sequence of a million letters
# from a linear congruential generator; one process per k from 1 to 8 counts
# the k-letter runs in a dict and returns their counts sorted. Prints a
# checksum of all the counts.
from concurrent.futures import ProcessPoolExecutor


def sequence_of(size):
    letters = "acgt"
    parts = []
    seed = 42
    for _ in range(size):
        seed = (seed * 3877 + 29573) % 139968
        parts.append(letters[seed * 4 // 139968])
    return "".join(parts)


def kmer_counts(sequence, k):
    counts = {}
    for i in range(len(sequence) - k + 1):
        kmer = sequence[i:i + k]
        counts[kmer] = counts.get(kmer, 0) + 1
    return sorted(counts.values())


if __name__ == "__main__":
    sequence = sequence_of(1000000)
    with ProcessPoolExecutor(max_workers=8) as pool:
        futures = [pool.submit(kmer_counts, sequence, k) for k in range(1, 9)]
        checksum = 0
        for future in futures:
            counts = future.result()
            checksum = (checksum * 31 + len(counts) * 1009 + counts[0] + counts[-1]) % 1000000007
    print(checksum)
