// another.aim: the title that slides into the upper half of the screen,
// 320 x 90: the group's name in polished gold letters between two chrome
// bars. The letters' faces carry the horizon of a sunset, as metal letters
// of the time did; the background is transparent and becomes entry 0, black.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 6 }
camera { orthographic location <0, 0, -10> look_at 0 right x * 6.4 up y * 1.8 }
light_source { <-6, 8, -10> color rgb 1.2 }
light_source { <6, -3, -8> color rgb <0.5, 0.6, 1.0> * 0.6 shadowless }
// A sky for the sides of the letters to mirror, which the camera itself
// never sees, so the background stays transparent.
sphere { 0, 100 hollow no_image
  pigment { gradient y color_map { [0 rgb <0.05, 0.02, 0.0>] [0.5 rgb <1.0, 0.6, 0.2>] [0.52 rgb <0.1, 0.1, 0.3>] [1 rgb <0.7, 0.8, 1.0>] } scale 200 translate -100 * y }
  finish { emission 1 diffuse 0 }
}
// The faces: dark earth below the horizon, bright sky above it.
#declare Sunset = pigment {
  gradient y
  color_map {
    [0.00 rgb <0.35, 0.12, 0.02>]
    [0.40 rgb <1.00, 0.62, 0.18>]
    [0.47 rgb <1.00, 0.95, 0.70>]
    [0.50 rgb <0.30, 0.10, 0.04>]
    [0.62 rgb <0.75, 0.40, 0.10>]
    [1.00 rgb <1.00, 0.92, 0.60>]
  }
  scale 1.05 translate -0.42 * y
}
#declare Gold = texture {
  pigment { Sunset }
  finish { ambient 0 emission 0.35 diffuse 0.5 reflection { 0.25 metallic } specular 0.9 roughness 0.004 metallic }
}
#declare Chrome = texture {
  pigment { gradient y color_map { [0 rgb 0.2] [0.45 rgb <0.85, 0.9, 1.0>] [0.55 rgb <0.2, 0.25, 0.4>] [1 rgb 1] } scale 0.12 translate -0.06 * y }
  finish { ambient 0 emission 0.4 diffuse 0.4 reflection { 0.3 metallic } specular 0.9 roughness 0.002 metallic }
}
text { ttf "DejaVuSans-Bold.ttf" "KV LAB" 0.4, 0
  texture { Gold }
  scale <1.45, 1.3, 1> translate <-2.75, -0.42, 0>
}
// A dark bevel behind the letters, one step down and to the right.
text { ttf "DejaVuSans-Bold.ttf" "KV LAB" 0.4, 0
  pigment { rgb <0.12, 0.04, 0.0> } finish { ambient 0 diffuse 0.6 }
  scale <1.45, 1.3, 1> translate <-2.70, -0.47, 0.3>
}
box { <-3.1, -0.80, -0.1>, <3.1, -0.68, 0.1> texture { Chrome translate -0.74 * y } }
box { <-3.1, 0.70, -0.1>, <3.1, 0.82, 0.1> texture { Chrome translate 0.76 * y } }
