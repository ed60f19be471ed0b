/** EXIF facts of a photo, kept as a work's `photo`. Fields without a value are absent. */
export interface PhotoFacts {
  /** "YYYY-MM-DD HH:mm" */
  taken?: string;
  make?: string;
  model?: string;
  lens?: string;
  /** millimetres */
  focal?: number;
  /** 35 mm equivalent, millimetres */
  focal35?: number;
  fNumber?: number;
  /** seconds */
  exposure?: number;
  iso?: number;
  lat?: number;
  lon?: number;
  place?: string;
}
