// Files and folders dropped from the operating system onto the page.

export interface DroppedFile {
  file: File;
  /** "/"-separated, beginning with the dropped folder's name for files inside one. */
  relativePath: string;
}

type Entry = FileSystemEntry;

const fileOf = (entry: FileSystemFileEntry) => new Promise<File>((resolve, reject) => entry.file(resolve, reject));
const readBatch = (reader: FileSystemDirectoryReader) => new Promise<Entry[]>((resolve, reject) => reader.readEntries(resolve, reject));

async function walkDirectory(directory: FileSystemDirectoryEntry, base: string, found: DroppedFile[]): Promise<void> {
  const reader = directory.createReader();
  for (;;) {
    const batch = await readBatch(reader);
    if (batch.length === 0) return;
    for (const entry of batch) {
      const relative = `${base}/${entry.name}`;
      if (entry.isFile) found.push({ file: await fileOf(entry as FileSystemFileEntry), relativePath: relative });
      else if (entry.isDirectory) await walkDirectory(entry as FileSystemDirectoryEntry, relative, found);
    }
  }
}

export async function collectDroppedFiles(dataTransfer: DataTransfer): Promise<DroppedFile[]> {
  // Entries and files must be taken before the first await: the drop's data goes away after it.
  const taken = Array.from(dataTransfer.items ?? [])
    .filter((item) => item.kind === "file")
    .map((item) => ({ entry: item.webkitGetAsEntry?.() ?? null, file: item.getAsFile() }));
  const found: DroppedFile[] = [];
  for (const { entry, file } of taken) {
    if (entry?.isDirectory) await walkDirectory(entry as FileSystemDirectoryEntry, entry.name, found);
    else if (entry?.isFile) found.push({ file: file ?? (await fileOf(entry as FileSystemFileEntry)), relativePath: entry.name });
    else if (file) found.push({ file, relativePath: file.name });
  }
  return found;
}

export function hasExternalFiles(dataTransfer: DataTransfer | null | undefined): boolean {
  if (!dataTransfer) return false;
  if (Array.from(dataTransfer.types ?? []).includes("Files") || (dataTransfer.files?.length ?? 0) > 0) return true;
  return Array.from(dataTransfer.items ?? []).some((item) => item.kind === "file");
}
