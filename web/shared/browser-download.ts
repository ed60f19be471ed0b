// Hands a blob to the browser as a file download through a hidden link. The
// object URL lives on for `revokeAfterMs`, long enough for the browser to
// have taken the file, and is then released.
export function downloadBlob(blob: Blob, name: string, revokeAfterMs: number): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), revokeAfterMs);
}
